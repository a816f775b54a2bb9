#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/utf8.h"
#include "tests/table_rows.h"

namespace {

using namespace std::string_view_literals;

struct LengthRow {
    const char* name;
    std::string_view text;
    std::size_t length;
};

void PrintTo(const LengthRow& row, std::ostream* out) { *out << row.name; }

class CharLengthTest : public testing::TestWithParam<LengthRow> {};

TEST_P(CharLengthTest, TakesWholeWellFormedSequencesOnly)
{
    EXPECT_EQ(utf8::CharLength(GetParam().text), GetParam().length);
}

// The edges of each range of well-formed sequences, and the forms just outside them.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Sequences, CharLengthTest, testing::Values(
    LengthRow{"Empty", "", 0},
    LengthRow{"Nul", "\0"sv, 1},
    LengthRow{"AsciiHighest", "\x7F", 1},
    LengthRow{"OnlyTheFirstCharacter", "я\x80", 2},
    LengthRow{"TwoByteLowest", "\xC2\x80", 2},
    LengthRow{"TwoByteHighest", "\xDF\xBF", 2},
    LengthRow{"OverlongLeadC0", "\xC0\x80", 1},
    LengthRow{"OverlongLeadC1", "\xC1\xBF", 1},
    LengthRow{"ThreeByteLowest", "\xE0\xA0\x80", 3},
    LengthRow{"ThreeByteOverlong", "\xE0\x9F\xBF", 1},
    LengthRow{"BelowSurrogates", "\xED\x9F\xBF", 3},
    LengthRow{"FirstSurrogate", "\xED\xA0\x80", 1},
    LengthRow{"LastSurrogate", "\xED\xBF\xBF", 1},
    LengthRow{"AboveSurrogates", "\xEE\x80\x80", 3},
    LengthRow{"ThreeByteHighest", "\xEF\xBF\xBF", 3},
    LengthRow{"FourByteLowest", "\xF0\x90\x80\x80", 4},
    LengthRow{"FourByteOverlong", "\xF0\x8F\xBF\xBF", 1},
    LengthRow{"HighestCodePoint", "\xF4\x8F\xBF\xBF", 4},
    LengthRow{"AboveHighestCodePoint", "\xF4\x90\x80\x80", 1},
    LengthRow{"LeadF5", "\xF5\x80\x80\x80", 1},
    LengthRow{"LeadFF", "\xFF", 1},
    LengthRow{"StrayContinuation", "\x80", 1},
    LengthRow{"TruncatedTwoByte", "\xD0", 1},
    LengthRow{"TruncatedThreeByte", "\xE2\x82", 1},
    LengthRow{"TruncatedFourByte", "\xF0\x9F\x98", 1},
    LengthRow{"AsciiInsteadOfSecondByte", "\xD0" "A", 1},
    LengthRow{"AsciiInsteadOfThirdByte", "\xE2\x82" "A", 1},
    LengthRow{"LeadInsteadOfFourthByte", "\xF0\x9F\x98\xF0", 1}),
    RowName());
// clang-format on

TEST(Utf8, CountsCodePointsAndInvalidBytes)
{
    EXPECT_EQ(utf8::CountChars(""), 0U);
    EXPECT_EQ(utf8::CountChars("aя日😀"), 4U);
    EXPECT_EQ(utf8::CountChars("e\xCC\x81"), 2U);
    EXPECT_EQ(utf8::CountChars("\x80\xE2\x82\xFF"), 4U);
}

TEST(Utf8, AdvancesWholeCharactersAndStopsAtTheEnd)
{
    EXPECT_EQ(utf8::AdvanceChars("aя日😀", 0), 0U);
    EXPECT_EQ(utf8::AdvanceChars("aя日😀", 2), 3U);
    EXPECT_EQ(utf8::AdvanceChars("aя日😀", 3), 6U);
    EXPECT_EQ(utf8::AdvanceChars("aя日😀", 4), 10U);
    EXPECT_EQ(utf8::AdvanceChars("aя日😀", 5), 10U);
    EXPECT_EQ(utf8::AdvanceChars("\xE2\x82"
                                 "a",
                                 1),
              1U);
    EXPECT_EQ(utf8::AdvanceChars("ab", static_cast<std::size_t>(-1)), 2U);
    EXPECT_EQ(utf8::AdvanceChars("", 1), 0U);
}

TEST(Utf8, IsAsciiLooksAtEachOfTheGivenBytesOnly)
{
    for (std::size_t size = 0; size <= 8; ++size) {
        // Held exactly, with a byte beyond that is not ASCII, so that a read past them shows.
        std::vector<char> bytes(size, 'a');
        EXPECT_TRUE(utf8::IsAscii(bytes.data(), size)) << size;
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = '\x80';
            EXPECT_FALSE(utf8::IsAscii(bytes.data(), size)) << size << ", byte " << i;
            bytes[i] = 'a';
        }
        bytes.push_back('\xFF');
        EXPECT_TRUE(utf8::IsAscii(bytes.data(), size)) << size;
    }
}

// The ASCII run in front is checked a word at a time, and a short remainder by overlapping reads:
// a character of more than one byte, or a byte that begins none, at any offset of it, and a text
// ending at any offset, must come out as a decoder counting one character at a time has it.
TEST(Utf8, AdvancesAsADecoderWhateverTheAsciiRunInFront)
{
    const auto decode = [](std::string_view s, std::size_t count) {
        std::size_t offset = 0;
        for (; count != 0 && offset < s.size(); --count) {
            offset += utf8::CharLength(s.substr(offset));
        }
        return offset;
    };
    for (std::size_t run = 0; run < 26; ++run) {
        for (const std::string_view other : {""sv, "я"sv, "€"sv, "😀"sv, "\xFF"sv, "\xE2\x82"sv}) {
            for (const std::string_view after : {""sv, "b"sv, "bcdefghijk"sv, "яя"sv}) {
                const std::string text = std::string(run, 'a').append(other).append(after);
                // Held without the terminating NUL of a string, so that a read past the end
                // shows.
                const std::vector<char> exact(text.begin(), text.end());
                const std::string_view view(exact.data(), exact.size());
                for (std::size_t count = 0; count <= view.size() + 1; ++count) {
                    ASSERT_EQ(utf8::AdvanceChars(view, count), decode(view, count))
                        << testing::PrintToString(text) << ", " << count << " characters";
                }
            }
        }
    }
}

}  // namespace

TEST(Utf8Char, DecodesAndEncodesEveryLength)
{
    const std::pair<std::string_view, char32_t> rows[] = {
        {"A", U'A'}, {"Ж", U'Ж'},    {"€", U'€'},
        {"😀", U'😀'}, {"\x7F", 0x7F}, {"\xF4\x8F\xBF\xBF", 0x10FFFF},
    };
    for (const auto& [character, code] : rows) {
        EXPECT_EQ(utf8::CharLength(character), character.size());
        EXPECT_EQ(static_cast<std::uint32_t>(utf8::DecodeChar(character)),
                  static_cast<std::uint32_t>(code));
        std::string encoded;
        utf8::AppendChar(code, encoded);
        EXPECT_EQ(encoded, character);
    }
    // A byte that begins no well-formed sequence stands alone and has no code point.
    EXPECT_EQ(utf8::DecodeChar("\xFF"), utf8::kNotACodePoint);
    EXPECT_EQ(utf8::DecodeChar("\x80"), utf8::kNotACodePoint);
}
