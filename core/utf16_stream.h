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

// Reads the first two bytes of `source` to see whether they are a UTF-16 byte-order mark, and
// hands them out again ahead of the rest.
class MarkDetector : public ByteSource {
public:
    explicit MarkDetector(ByteSource& source);

    // The byte order the mark stands for; none when the source does not begin with one.
    [[nodiscard]] std::optional<ByteOrder> Mark() const noexcept;

    std::size_t Read(std::span<char> buffer) override;

private:
    ByteSource& source_;
    char head_[2] = {};
    std::size_t headSize_ = 0;
    std::size_t headRead_ = 0;
};

// The UTF-16 text of `source` as UTF-8. A character that does not fit in what the caller asked
// for is handed out over several reads, so any buffer size works.
class Utf16Decoder : public ByteSource {
public:
    Utf16Decoder(ByteSource& source, ByteOrder order);

    std::size_t Read(std::span<char> buffer) override;

    // Once Read has returned 0: the last byte of a source of an odd size, which is no code unit
    // and so no character. It belongs at the very end of the file's output.
    [[nodiscard]] std::optional<char> OddByte() const noexcept { return oddByte_; }

private:
    [[nodiscard]] char32_t UnitAt(std::size_t offset) const noexcept;
    std::size_t Decode(std::span<char> buffer);
    void Refill();

    ByteSource& source_;
    ByteOrder order_;
    std::vector<char> raw_;
    std::size_t rawStart_ = 0;
    std::size_t rawEnd_ = 0;
    bool sourceEnded_ = false;
    // The UTF-8 bytes of a character that did not fit into the caller's buffer.
    std::string pending_;
    std::size_t pendingStart_ = 0;
    std::string scratch_;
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
