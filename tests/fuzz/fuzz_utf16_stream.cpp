// Checks morvelin-cli's UTF-16 adapters: any bytes decode, whatever the sizes of the reads on
// either side, to what base::ToUtf8 makes of their code units (unpaired surrogates included),
// with the last byte of an odd count kept aside; and the decoded text, written back through the
// encoder in pieces of any size, gives the same bytes again.
//
// Input: one byte of flags (bit 0: big-endian), three bytes that seed the sizes of the source's
// reads, the decoder's reads and the encoder's writes, then the UTF-16 bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/wide_text.h"
#include "core/utf16_stream.h"

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "failed: %s\n", what);
        std::abort();
    }
}

// Sizes from 1 to 64 that change from one call to the next.
class Sizes {
public:
    explicit Sizes(std::uint8_t seed) : state_(seed * 2654435761U + 1) {}

    std::size_t Next()
    {
        state_ = state_ * 1103515245U + 12345U;
        return 1 + (state_ >> 16) % 64;
    }

private:
    std::uint32_t state_;
};

class ChunkedSource : public core::ByteSource {
public:
    ChunkedSource(std::string_view bytes, std::uint8_t seed) : bytes_(bytes), sizes_(seed) {}

    std::size_t Read(std::span<char> buffer) override
    {
        const std::size_t size = std::min({buffer.size(), bytes_.size(), sizes_.Next()});
        std::copy_n(bytes_.data(), size, buffer.data());
        bytes_.remove_prefix(size);
        return size;
    }

private:
    std::string_view bytes_;
    Sizes sizes_;
};

class StringSink : public core::ByteSink {
public:
    void Write(std::string_view bytes) override
    {
        Check(bytes.size() % 2 == 0, "the encoder writes whole code units");
        text.append(bytes);
    }

    std::string text;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) {
        return 0;
    }
    const core::ByteOrder order =
        (data[0] & 1) != 0 ? core::ByteOrder::BigEndian : core::ByteOrder::LittleEndian;
    const std::string_view raw(reinterpret_cast<const char*>(data) + 4, size - 4);

    std::wstring units;
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        const auto first = static_cast<unsigned char>(raw[i]);
        const auto second = static_cast<unsigned char>(raw[i + 1]);
        units += static_cast<wchar_t>(order == core::ByteOrder::LittleEndian ? first | second << 8
                                                                             : second | first << 8);
    }
    const std::string expected = base::ToUtf8(units);

    ChunkedSource source(raw, data[1]);
    core::Utf16Decoder decoder(source, order);
    Sizes readSizes(data[2]);
    std::string decoded;
    std::vector<char> buffer(64);
    while (const std::size_t read =
               decoder.Read(std::span<char>(buffer.data(), readSizes.Next()))) {
        decoded.append(buffer.data(), read);
    }
    Check(decoded == expected, "decoded text is the code units' UTF-8");
    Check(decoder.OddByte().has_value() == (raw.size() % 2 == 1), "an odd byte is kept aside");
    if (decoder.OddByte()) {
        Check(*decoder.OddByte() == raw.back(), "the odd byte is the last one");
    }

    StringSink sink;
    core::Utf16Encoder encoder(sink, order);
    Sizes writeSizes(data[3]);
    for (std::string_view rest = decoded; !rest.empty();) {
        const std::size_t piece = std::min(rest.size(), writeSizes.Next());
        encoder.Write(rest.substr(0, piece));
        rest.remove_prefix(piece);
        if (piece % 7 == 0) {
            encoder.Drain();
        }
    }
    encoder.Finish();
    Check(sink.text == raw.substr(0, raw.size() - raw.size() % 2),
          "encoding the decoded text gives the bytes back");
    return 0;
}
