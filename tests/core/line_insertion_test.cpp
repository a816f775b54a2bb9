#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/line_insertion.h"
#include "tests/core/case_constants.h"
#include "tests/table_rows.h"

namespace core {

using tests::RowName;

namespace {

using namespace test_constants;

struct InsertRow {
    const char* name;
    std::string_view line;
    std::string_view insertion;
    std::int32_t position;
    CharacterRule rule;
    std::string_view expected;
};

void PrintTo(const InsertRow& row, std::ostream* out) { *out << row.name; }

class InsertTextTest : public testing::TestWithParam<InsertRow> {};

TEST_P(InsertTextTest, PutsInsertionBeforeCharacter)
{
    const InsertRow& row = GetParam();
    std::string line(row.line);
    InsertText(row.insertion, line, row.position, row.rule);
    EXPECT_EQ(line, row.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Positions, InsertTextTest, testing::Values(
    InsertRow{"Int32Min", "abc", "XY", kMin, kClusters, "XYabc"},
    InsertRow{"MinusOne", "abc", "XY", -1, kClusters, "XYabc"},
    InsertRow{"Zero", "abc", "XY", 0, kClusters, "XYabc"},
    InsertRow{"One", "abc", "XY", 1, kClusters, "XYabc"},
    InsertRow{"Two", "abc", "XY", 2, kClusters, "aXYbc"},
    InsertRow{"Three", "abc", "XY", 3, kClusters, "abXYc"},
    InsertRow{"Four", "abc", "XY", 4, kClusters, "abcXY"},
    InsertRow{"Five", "abc", "XY", 5, kClusters, "abcXY"},
    InsertRow{"Int32Max", "abc", "XY", kMax, kClusters, "abcXY"},
    InsertRow{"EmptyInsertionAtInt32Min", "abc", "", kMin, kClusters, "abc"},
    InsertRow{"EmptyInsertionAtZero", "abc", "", 0, kClusters, "abc"},
    InsertRow{"EmptyInsertionAtTwo", "abc", "", 2, kClusters, "abc"},
    InsertRow{"EmptyInsertionAtInt32Max", "abc", "", kMax, kClusters, "abc"},
    InsertRow{"EmptyLine", "", "XY", 3, kClusters, "XY"}),
    RowName());
// clang-format on

// Each of these code points is a character of its own, whatever its byte length; counted by code
// points, so is a combining mark.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Characters, InsertTextTest, testing::Values(
    InsertRow{"CyrillicInside", "слово", "-", 3, kClusters, "сл-ово"},
    InsertRow{"CyrillicAtEnd", "слово", "-", 6, kClusters, "слово-"},
    InsertRow{"CyrillicPastEnd", "слово", "-", 7, kClusters, "слово-"},
    InsertRow{"CyrillicInsertion", "ab", "ё", 2, kClusters, "aёb"},
    InsertRow{"Cjk", "日本語", "|", 2, kClusters, "日|本語"},
    InsertRow{"EmojiFourBytes", "a😀b", "|", 3, kClusters, "a😀|b"},
    InsertRow{"EmojiAtEnd", "😀😀", "|", 3, kClusters, "😀😀|"},
    InsertRow{"CombiningMarkCountsOwn", "e\xCC\x81x", "|", 2, kCodePoints, "e|\xCC\x81x"},
    InsertRow{"MixedScripts", "aя日😀b", "|", 5, kClusters, "aя日😀|b"}),
    RowName());
// clang-format on

// A byte that does not begin a well-formed sequence is one character and stays as it is.
// clang-format off
INSTANTIATE_TEST_SUITE_P(InvalidUtf8, InsertTextTest, testing::Values(
    InsertRow{"StrayContinuation", "\x80" "ab", "|", 2, kClusters, "\x80|ab"},
    InsertRow{"TruncatedBeforeAscii", "\xE2\x82" "a", "|", 2, kClusters, "\xE2|\x82" "a"},
    InsertRow{"TruncatedAtEnd", "a\xF0\x9F\x98", "|", 3, kClusters, "a\xF0|\x9F\x98"},
    InsertRow{"TruncatedAtEndPastIt", "a\xF0\x9F\x98", "|", 9, kClusters, "a\xF0\x9F\x98|"},
    InsertRow{"OverlongTwoBytes", "\xC0\xAF" "x", "|", 2, kClusters, "\xC0|\xAF" "x"},
    InsertRow{"OverlongThreeBytes", "\xE0\x80\xAF" "x", "|", 3, kClusters, "\xE0\x80|\xAF" "x"},
    InsertRow{"Surrogate", "\xED\xA0\x80" "x", "|", 2, kClusters, "\xED|\xA0\x80" "x"},
    InsertRow{"AboveMaxCodePoint", "\xF4\x90\x80\x80", "|", 2, kClusters, "\xF4|\x90\x80\x80"},
    InsertRow{"LeadBytesF5ToFF", "\xF5\xFF", "|", 2, kClusters, "\xF5|\xFF"},
    InsertRow{"ValidAfterInvalid", "\xFF" "я", "|", 3, kClusters, "\xFF" "я|"},
    InsertRow{"Cp1251AsUtf8", "\xF1\xEB\xEE\xE2\xEE", "-", 3, kClusters, "\xF1\xEB-\xEE\xE2\xEE"}),
    RowName());
// clang-format on

// By clusters the insertion lands after whole characters as a reader sees them; by code points
// it may split one, as sed, awk and python do.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Clusters, InsertTextTest, testing::Values(
    InsertRow{"DecomposedShortI", "и\u0306ог", "-", 2, kClusters, "и\u0306-ог"},
    InsertRow{"DecomposedShortIByCodePoints", "и\u0306ог", "-", 2, kCodePoints, "и-\u0306ог"},
    InsertRow{"DecomposedShortIByBytes", "и\u0306ог", "-", 2, kBytes, "\xD0-\xB8\u0306ог"},
    InsertRow{"DecomposedYo", "е\u0308ж", "-", 2, kClusters, "е\u0308-ж"},
    InsertRow{"MarkAfterCyrillicLetters", "ки\u0306т", "|", 3, kClusters, "ки\u0306|т"},
    InsertRow{"FlagsAfterCyrillicLetters", "ка🇷🇺🇫🇷", "|", 4, kClusters, "ка🇷🇺|🇫🇷"},
    InsertRow{"AccentedLatinWithTwoMarks", "e\u0301\u0323te", "|", 2, kClusters,
              "e\u0301\u0323|te"},
    InsertRow{"MarkAfterLongAsciiRun", "abcdefghijklmnope\u0301x", "|", 18, kClusters,
              "abcdefghijklmnope\u0301|x"},
    InsertRow{"Flag", "🇷🇺🇫🇷", "|", 2, kClusters, "🇷🇺|🇫🇷"},
    InsertRow{"FlagByCodePoints", "🇷🇺🇫🇷", "|", 2, kCodePoints, "🇷|🇺🇫🇷"},
    InsertRow{"OddRegionalIndicators", "🇷🇺🇫x", "|", 3, kClusters, "🇷🇺🇫|x"},
    InsertRow{"ZwjFamily", "👨\u200D👩\u200D👧x", "|", 2, kClusters, "👨\u200D👩\u200D👧|x"},
    InsertRow{"ZwjFamilyByCodePoints", "👨\u200D👩\u200D👧x", "|", 2, kCodePoints,
              "👨|\u200D👩\u200D👧x"},
    InsertRow{"SkinTone", "👍🏽x", "|", 2, kClusters, "👍🏽|x"},
    InsertRow{"Keycap", "1\uFE0F\u20E32", "|", 2, kClusters, "1\uFE0F\u20E3|2"},
    InsertRow{"HangulJamo", "\u1100\u1161\u11A8\uAC00\u11A8", "|", 2, kClusters,
              "\u1100\u1161\u11A8|\uAC00\u11A8"},
    InsertRow{"SpacingMark", "\u0915\u093F\u0924", "|", 2, kClusters, "\u0915\u093F|\u0924"},
    InsertRow{"Prepend", "\u0600\u0661\u0662", "|", 2, kClusters, "\u0600\u0661|\u0662"},
    InsertRow{"CrLfIsOne", "a\r\nb", "|", 3, kClusters, "a\r\n|b"},
    InsertRow{"MarkAfterStrayByteStandsAlone", "\xFF\u0301x", "|", 2, kClusters,
              "\xFF|\u0301x"}),
    RowName());
// clang-format on

// Text converted from UTF-16 may hold a lone surrogate in its 3-byte form: one character, never
// split, when the caller says so.
TEST(AdvanceCharacters, TakesALoneSurrogateWholeWhenAccepted)
{
    constexpr std::string_view kLine = "\xED\xA0\xBDx";
    for (const CharacterRule rule : {kClusters, kCodePoints}) {
        EXPECT_EQ(AdvanceCharacters(kLine, 1, rule, base::utf8::Surrogates::Accept), 3U);
        EXPECT_EQ(AdvanceCharacters(kLine, 1, rule, base::utf8::Surrogates::Reject), 1U);
    }
    EXPECT_EQ(AdvanceCharacters(kLine, 1, kBytes, base::utf8::Surrogates::Accept), 1U);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(SingleByte, InsertTextTest, testing::Values(
    InsertRow{"Cp1251Word", "\xF1\xEB\xEE\xE2\xEE", "-", 3, kBytes, "\xF1\xEB-\xEE\xE2\xEE"},
    InsertRow{"Utf8BytesCountEach", "яб", "-", 2, kBytes, "\xD1-\x8F\xD0\xB1"},
    InsertRow{"Int32Min", "abc", "-", kMin, kBytes, "-abc"},
    InsertRow{"PastEnd", "abc", "-", 5, kBytes, "abc-"},
    InsertRow{"Int32Max", "abc", "-", kMax, kBytes, "abc-"},
    InsertRow{"EmptyInsertion", "abc", "", 2, kBytes, "abc"}),
    RowName());
// clang-format on

// In ascending order no lead byte is followed by its continuation bytes, so each of the 256 byte
// values is a character of its own and must come out where it was.
TEST(InsertText, CountsAndKeepsEveryByteValue)
{
    std::string line;
    for (int byte = 0; byte < 256; ++byte) {
        line += static_cast<char>(byte);
    }
    for (std::int32_t position = -1; position <= 258; ++position) {
        SCOPED_TRACE(position);
        std::string result = line;
        InsertText("<>", result, position);
        const auto kept = static_cast<std::size_t>(std::clamp(position - 1, 0, 256));
        EXPECT_EQ(result, line.substr(0, kept).append("<>").append(line, kept));
    }
}

TEST(InsertText, HasNoLengthLimit)
{
    const std::string line(1 << 20, 'a');
    std::string result = line;
    InsertText("слово", result, 1 << 20);
    EXPECT_EQ(result, line.substr(0, (1 << 20) - 1).append("слово").append("a"));
    result = line;
    InsertText(line, result, kMax);
    EXPECT_EQ(result, line + line);
}

struct LineRow {
    const char* name;
    std::string_view line;
    std::string_view position;
    std::string_view insertion;
    std::optional<std::string_view> expected;  // nothing: the position text fails to convert
    CharacterRule rule = kClusters;
};

void PrintTo(const LineRow& row, std::ostream* out) { *out << row.name; }

class InsertIntoLineTest : public testing::TestWithParam<LineRow> {};

TEST_P(InsertIntoLineTest, ConvertsPositionOnlyForNonEmptyLine)
{
    const LineRow& row = GetParam();
    if (row.expected) {
        EXPECT_EQ(InsertIntoLine(row.line, row.position, row.insertion, row.rule), *row.expected);
        return;
    }
    try {
        const std::string result = InsertIntoLine(row.line, row.position, row.insertion);
        ADD_FAILURE() << "returned '" << result << "'";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(),
                  std::string("'").append(row.position).append("' is not a valid integer value"));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, InsertIntoLineTest, testing::Values(
    LineRow{"EmptyLine", "", "2", "X", ""},
    LineRow{"EmptyLineNeverConverts", "", "abc", "X", ""},
    LineRow{"EmptyLineEmptyPosition", "", "", "", ""},
    LineRow{"Inserts", "abc", "2", "X", "aXbc"},
    LineRow{"PositionWithLeadingSpaces", "abc", "  2", "X", "aXbc"},
    LineRow{"PositionWithTrailingSpaceFails", "abc", "2 ", "X", std::nullopt},
    LineRow{"EmptyInsertionStillConverts", "abc", "abc", "", std::nullopt},
    LineRow{"EmptyInsertionLeavesLine", "abc", "2", "", "abc"},
    LineRow{"LineOfSpaces", "  ", "2", "X", " X "},
    LineRow{"Cyrillic", "слово", "3", "-", "сл-ово"},
    LineRow{"HexPosition", "abcdefghijklmnopq", "$10", "-", "abcdefghijklmno-pq"},
    LineRow{"NegativePosition", "abc", "-5", "!", "!abc"},
    LineRow{"SingleByte", "яб", "2", "-", "\xD1-\x8F\xD0\xB1", kBytes}),
    RowName());
// clang-format on

}  // namespace

}  // namespace core
