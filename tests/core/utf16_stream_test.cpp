#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/utf16_stream.h"
#include "tests/string_streams.h"
#include "tests/table_rows.h"

namespace core {

using tests::RowName;
using tests::StringSink;
using tests::StringSource;

namespace {

[[nodiscard]] std::string Bytes(std::initializer_list<unsigned> values)
{
    std::string bytes;
    for (const unsigned value : values) {
        bytes += static_cast<char>(value);
    }
    return bytes;
}

// All that `source` gives, read `size` bytes at a time.
[[nodiscard]] std::string ReadAll(core::ByteSource& source, std::size_t size)
{
    std::string all;
    std::vector<char> buffer(size);
    while (const std::size_t read = source.Read(buffer)) {
        all.append(buffer.data(), read);
    }
    return all;
}

struct DecodeRow {
    const char* name;
    std::string utf16le;
    std::string utf8;
    std::optional<char> oddByte;
};

void PrintTo(const DecodeRow& row, std::ostream* out) { *out << row.name; }

class Utf16DecoderTest : public testing::TestWithParam<DecodeRow> {};

// The same text whether the source hands out its bytes one by one or all at once, and whether
// the reader asks for one byte or many: characters and surrogate pairs split anywhere.
TEST_P(Utf16DecoderTest, DecodesWhateverTheSizes)
{
    const DecodeRow& row = GetParam();
    std::string big = row.utf16le;
    for (std::size_t i = 0; i + 1 < big.size(); i += 2) {
        std::swap(big[i], big[i + 1]);
    }
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::string::npos}) {
        for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{4096}}) {
            StringSource little(row.utf16le, chunk);
            Utf16Decoder decoder(little, ByteOrder::LittleEndian);
            EXPECT_EQ(ReadAll(decoder, size), row.utf8) << chunk << " " << size;
            EXPECT_EQ(decoder.OddByte(), row.oddByte);
            StringSource bigSource(big, chunk);
            Utf16Decoder bigDecoder(bigSource, ByteOrder::BigEndian);
            EXPECT_EQ(ReadAll(bigDecoder, size), row.utf8) << chunk << " " << size;
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, Utf16DecoderTest, testing::Values(
    DecodeRow{"Ascii", Bytes({'a', 0, '\n', 0}), "a\n", std::nullopt},
    DecodeRow{"CyrillicAndMark", Bytes({0xFF, 0xFE, 0x16, 0x04}), "\xEF\xBB\xBFЖ", std::nullopt},
    DecodeRow{"SurrogatePair", Bytes({0x3D, 0xD8, 0x00, 0xDE}), "\xF0\x9F\x98\x80", std::nullopt},
    DecodeRow{"HighSurrogateAtEnd", Bytes({'a', 0, 0x3D, 0xD8}), "a\xED\xA0\xBD", std::nullopt},
    DecodeRow{"HighSurrogateBeforeOther", Bytes({0x3D, 0xD8, 'a', 0}), "\xED\xA0\xBD" "a",
              std::nullopt},
    DecodeRow{"LowSurrogateAlone", Bytes({0x00, 0xDE, 'a', 0}), "\xED\xB8\x80" "a", std::nullopt},
    DecodeRow{"OddByte", Bytes({'a', 0, 'b'}), "a", 'b'},
    DecodeRow{"Empty", "", "", std::nullopt}),
    RowName());
// clang-format on

// Whole code units, in either order, however the text is cut into writes; a byte that is not
// UTF-8 becomes U+FFFD, each byte of a character cut short at the end too.
TEST(Utf16EncoderTest, EncodesWhateverTheCuts)
{
    const std::string text =
        "a\xEF\xBB\xBFЖ\xF0\x9F\x98\x80\xED\xA0\xBD\xFF"
        "b\xE2\x82";
    const std::string little = Bytes({'a',  0,    0xFF, 0xFE, 0x16, 0x04, 0x3D, 0xD8, 0x00, 0xDE,
                                      0x3D, 0xD8, 0xFD, 0xFF, 'b',  0,    0xFD, 0xFF, 0xFD, 0xFF});
    for (const std::size_t cut : {std::size_t{1}, std::size_t{2}, std::size_t{5}, text.size()}) {
        StringSink sink;
        Utf16Encoder encoder(sink, ByteOrder::LittleEndian);
        for (std::size_t at = 0; at < text.size(); at += cut) {
            encoder.Write(std::string_view(text).substr(at, cut));
        }
        encoder.Finish();
        EXPECT_EQ(sink.text, little) << cut;
    }
    StringSink sink;
    Utf16Encoder encoder(sink, ByteOrder::BigEndian);
    encoder.Write("Ж\xF0\x9F");
    encoder.Drain();
    EXPECT_EQ(sink.text, Bytes({0x04, 0x16}));
    encoder.Write("\x98\x80");
    encoder.Finish();
    EXPECT_EQ(sink.text, Bytes({0x04, 0x16, 0xD8, 0x3D, 0xDE, 0x00}));
}

TEST(Utf16MarkOfTest, TellsTheOrderOfAMarkOnly)
{
    EXPECT_EQ(Utf16MarkOf(Bytes({0xFF, 0xFE, 'a', 0})), ByteOrder::LittleEndian);
    EXPECT_EQ(Utf16MarkOf(Bytes({0xFE, 0xFF})), ByteOrder::BigEndian);
    EXPECT_EQ(Utf16MarkOf("\xEF\xBB\xBF"), std::nullopt);
    EXPECT_EQ(Utf16MarkOf("\xFF"), std::nullopt);
    EXPECT_EQ(Utf16MarkOf(Bytes({0xFE, 0xFE})), std::nullopt);
}

}  // namespace

}  // namespace core
