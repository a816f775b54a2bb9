#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "tests/table_rows.h"

namespace base {

using tests::RowName;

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

TEST(Utf8, SurrogatesAreCharactersOnlyWhenAccepted)
{
    EXPECT_EQ(utf8::CharLength("\xED\xA0\x80", utf8::Surrogates::Accept), 3U);
    EXPECT_EQ(utf8::CharLength("\xED\xBF\xBF", utf8::Surrogates::Accept), 3U);
    EXPECT_EQ(utf8::CharLength("\xED\xA0\x80", utf8::Surrogates::Reject), 1U);
    EXPECT_EQ(utf8::DecodeChar("\xED\xA0\x80"), char32_t{0xD800});
}

TEST(Utf8, DecodesAndEncodesEveryLength)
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

}  // namespace

}  // namespace base
