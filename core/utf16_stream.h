#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_stream.h"

namespace core {

// UTF-16 text read and written as the UTF-8 the rest of the program works in. Every code unit
// comes back as it went in: a surrogate pair becomes one 4-byte character, an unpaired surrogate
// its 3-byte generalised form (as base/wide_text does), and the byte-order mark U+FEFF the UTF-8
// mark EF BB BF, which the line inserter copies and does not count.

enum class ByteOrder { LittleEndian, BigEndian };

// The byte order a UTF-16 byte-order mark at the start of `head` stands for; none when `head`
// does not begin with one.
[[nodiscard]] std::optional<ByteOrder> Utf16MarkOf(std::string_view head) noexcept;

// UTF-16 bytes pushed to it, in pieces cut anywhere, decoded to UTF-8: a code unit cut in two, or
// a high surrogate whose partner may come with the next piece, is held until it does.
class Utf16ToUtf8 {
public:
    explicit Utf16ToUtf8(ByteOrder order) noexcept : order_(order) {}

    // The most UTF-8 bytes Decode appends for `size` bytes: 3 for each code unit.
    [[nodiscard]] static constexpr std::size_t MaxOutput(std::size_t size) noexcept
    {
        return (size + 3) / 2 * 3;
    }

    // Appends to `out` the UTF-8 of the characters that `bytes` completes.
    void Decode(std::string_view bytes, std::string& out);

    // The input has ended: appends what is held (a high surrogate with no partner, in its 3-byte
    // form) and gives the last byte of an input of an odd size, which is no code unit and so no
    // character: it belongs at the very end of the file's output. Decoding may start over.
    [[nodiscard]] std::optional<char> End(std::string& out);

private:
    // Decodes the code units of bytes[0, size), which end no earlier than they must: the last
    // may be a high surrogate only if `ended`. Gives the bytes it used.
    std::size_t DecodeUnits(const char* bytes, std::size_t size, bool ended,
                            char*& out) const noexcept;
    [[nodiscard]] char32_t UnitAt(const char* bytes) const noexcept;

    ByteOrder order_;
    // At most a high surrogate and half the unit after it.
    char held_[4] = {};
    std::size_t heldSize_ = 0;
};

// The UTF-16 text of `source` as UTF-8, for a caller that reads. A character that does not fit
// in what the caller asked for is handed out over several reads, so any buffer size works.
class Utf16Decoder : public ByteSource {
public:
    Utf16Decoder(ByteSource& source, ByteOrder order);

    std::size_t Read(std::span<char> buffer) override;

    // Once Read has returned 0: the last byte of a source of an odd size (Utf16ToUtf8::End).
    [[nodiscard]] std::optional<char> OddByte() const noexcept { return oddByte_; }

private:
    ByteSource& source_;
    Utf16ToUtf8 decoder_;
    std::vector<char> raw_;
    bool ended_ = false;
    // Decoded and not yet handed out.
    std::string decoded_;
    std::size_t decodedStart_ = 0;
    std::optional<char> oddByte_;
};

// Writes the UTF-8 written to it to `sink` as UTF-16. A character may arrive split over several
// writes; the sink gets whole code units and never half a surrogate pair. A byte that is not
// UTF-8 (the encoder only gets one from an insertion text that is not UTF-8) becomes U+FFFD.
class Utf16Encoder : public ByteSink {
public:
    Utf16Encoder(ByteSink& sink, ByteOrder order);

    void Write(std::string_view utf8) override;

    // Writes out all that is held, an unfinished last character as U+FFFD. Call at the end of
    // each file; writing may go on afterwards.
    void Finish();

    // Writes out what is encoded, and holds on to an unfinished last character.
    void Drain();

private:
    void Encode(std::string_view text);
    void PutUnit(char32_t unit);

    ByteSink& sink_;
    ByteOrder order_;
    std::string held_;
    std::string out_;
};

// Where an unfinished UTF-8 character at the end of `text` begins: text.size() when the text
// ends with a whole character (or with bytes that cannot begin one).
[[nodiscard]] std::size_t EndOfWholeCharacters(std::string_view text) noexcept;

}  // namespace core
