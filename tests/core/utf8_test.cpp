#include <cstddef>
#include <ostream>
#include <string_view>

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

}  // namespace
