#include <array>
#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/line_insertion.h"
#include "core/text_lines.h"
#include "tests/core/case_constants.h"
#include "tests/table_rows.h"

namespace core {

using tests::RowName;

namespace {

using namespace test_constants;

struct Outcome {
    std::string out;
    std::string error;

    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* os)
{
    *os << testing::PrintToString(outcome.out) << ", error " << outcome.error;
}

// Line by line: the lines of the text handed over one by one to a sink that appends them.
Outcome ByLines(std::string_view text, std::string_view position, std::string_view insertion,
                CharacterRule rule, std::string out)
{
    Outcome outcome{std::move(out), {}};
    try {
        InsertIntoLines(
            CrLfLines(text), position, insertion,
            [&outcome](std::string_view line) { outcome.out.append(line).append("\r\n"); }, rule);
    } catch (const EConvertError& e) {
        outcome.error = e.Message();
    }
    return outcome;
}

Outcome ByText(std::string_view text, std::string_view position, std::string_view insertion,
               CharacterRule rule, std::string out)
{
    // Held without the terminating NUL of a string, so that a read past the end shows.
    const std::vector<char> exact(text.begin(), text.end());
    Outcome outcome{std::move(out), {}};
    try {
        InsertIntoLines(CrLfLines(std::string_view(exact.data(), exact.size())), position,
                        insertion, CrLfTextSink(outcome.out), rule);
    } catch (const EConvertError& e) {
        outcome.error = e.Message();
    }
    return outcome;
}

struct TextRow {
    const char* name;
    std::string text;
    std::string_view position;
    std::string insertion;
    CharacterRule rule = kClusters;
};

void PrintTo(const TextRow& row, std::ostream* out) { *out << row.name; }

class CrLfTextSinkTest : public testing::TestWithParam<TextRow> {};

TEST_P(CrLfTextSinkTest, GetsWhatTheLinesOneByOneGive)
{
    const TextRow& row = GetParam();
    for (const std::string prefix : {"", "kept\r\n"}) {
        const Outcome expected = ByLines(row.text, row.position, row.insertion, row.rule, prefix);
        EXPECT_EQ(ByText(row.text, row.position, row.insertion, row.rule, prefix), expected)
            << "after " << testing::PrintToString(prefix);
    }
}

// A line of `size` bytes: ASCII, with one Cyrillic letter in the middle.
std::string LongLine(std::size_t size)
{
    std::string line(size - 2, 'a');
    line.insert(size / 2, "я");
    return line;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, CrLfTextSinkTest, testing::Values(
    TextRow{"Empty", "", "3", "-"},
    TextRow{"OnlyEmptyLinesNeverConvert", "\r\n\r\n", "x", "-"},
    TextRow{"FailsAfterEmptyLines", "\r\n\r\nab\r\ncd", "x", "-"},
    TextRow{"FailsAtFirstLine", "ab\r\n", "", "-"},
    TextRow{"EmptyInsertionStillConverts", "\r\nab", "q", ""},
    TextRow{"EmptyInsertionKeepsText", "ab\r\n\r\ncd", "2", ""},
    TextRow{"LastLineGetsBreak", "ab\r\ncd", "2", "-"},
    TextRow{"EndsWithBreak", "ab\r\ncd\r\n", "2", "-"},
    TextRow{"EmptyLinesBetweenAndAtEnd", "a\r\n\r\n\r\nb\r\n\r\n", "1", "-"},
    TextRow{"LoneCrAndLfAreCharacters", "a\rb\nc\r\r\n\n\r", "2", "|"},
    TextRow{"PositionPastEnd", "ab\r\nc", "100", "-"},
    TextRow{"PositionBeforeStart", "ab\r\nc", "-5", "-"},
    TextRow{"Cyrillic", "слово\r\nдело", "3", "-"},
    TextRow{"InvalidUtf8", "\xE2\x82" "a\r\n\xFF\xF0\x9F\x98\x80", "2", "|"},
    TextRow{"SingleByte", "яб\r\nа", "2", "-", kBytes},
    TextRow{"LongInsertion", "ab\r\ncd", "2", std::string(40, '+')},
    TextRow{"InsertionOfFixedCopySize", "ab\r\ncd", "2", std::string(32, '+')},
    TextRow{"PositionAfterEightCharacters", "abcdefghij\r\nabcdefgяij\r\nabcdefghяj", "9", "|"},
    TextRow{"PositionAfterNineCharacters", "abcdefghij\r\nabcdefghяj\r\nabcdefghiя", "10", "|"},
    TextRow{"LinesLongerThanABlock", LongLine(70) + "\r\n" + LongLine(200) + "\r\n" + LongLine(65),
            "40", "<>"},
    TextRow{"LongEmptyStretch", "a\r\n" + std::string(300, '\r') + "\r\n\r\n\r\nb", "1", "-"}),
    RowName());
// clang-format on

// The caller may reserve the result's size: then the text is written in place, with no growth
// and nothing written past it.
TEST(CrLfTextSink, FitsInTheSizeOfTheResult)
{
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += i % 10 == 0 ? "" : "слово word";
        text += "\r\n";
    }
    text += "last";
    std::string out = "kept";
    out.reserve(ByLines(text, "3", "<>", kClusters, out).out.size());
    const char* const before = out.data();
    InsertIntoLines(CrLfLines(text), "3", "<>", CrLfTextSink(out));
    EXPECT_EQ(out, ByLines(text, "3", "<>", kClusters, "kept").out);
    EXPECT_EQ(out.data(), before);
}

// The window's text comes from UTF-16, where a lone surrogate is one character: it is not cut.
TEST(CrLfTextSink, TakesALoneSurrogateWholeWhenAccepted)
{
    std::string out;
    InsertIntoLines(CrLfLines("\xED\xA0\xBDx\r\n\xED\xB8\x80"), "2", "-", CrLfTextSink(out),
                    kClusters, base::utf8::Surrogates::Accept);
    EXPECT_EQ(out, "\xED\xA0\xBD-x\r\n\xED\xB8\x80-\r\n");
}

// Random texts of the pieces that matter, against the same lines one by one: breaks
// and characters at any offset of a block, lines of any length, every kind of position, short
// and long insertions, failures after any number of empty lines. The one-view and the parts
// sink, which copy differently, must also agree.
TEST(CrLfTextSink, MatchesTheLinesOneByOneOnRandomTexts)
{
    static constexpr std::array<std::string_view, 14> kPieces = {
        "a",
        "bc",
        "я",
        "日",
        "😀",
        "\r\n",
        "\r\n",
        "\r\n",
        "\r\n\r\n",
        "\r",
        "\n",
        " ",
        "\xFF\xE2\x82\x80",
        "abcdefghijklmnopqrstuvwxyz0123456789"};
    static constexpr std::array<std::string_view, 12> kPositions = {
        "-2147483648", "0", "1", "2", "3", "9", "10", "17", "65", "200", "2147483647", "x"};
    const std::array<std::string, 6> insertions = {
        "", "-", "<+>", std::string(32, '+'), std::string(33, '+'), std::string(100, '+')};
    std::mt19937 random(20240611);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        for (std::size_t pieces = random() % 120; pieces != 0; --pieces) {
            text += kPieces[random() % kPieces.size()];
        }
        const std::string& insertion = insertions[random() % insertions.size()];
        const CharacterRule rule = random() % 4 == 0 ? kBytes : kClusters;
        for (const std::string_view position : kPositions) {
            const Outcome expected = ByLines(text, position, insertion, rule, "");
            ASSERT_EQ(ByText(text, position, insertion, rule, ""), expected)
                << "round " << round << ", position " << position << ", insertion of "
                << insertion.size() << ", text " << testing::PrintToString(text);

            Outcome parts;
            try {
                InsertIntoLines(
                    CrLfLines(text), position, insertion,
                    [&parts](std::string_view a, std::string_view b, std::string_view c) {
                        parts.out.append(a).append(b).append(c).append("\r\n");
                    },
                    rule);
            } catch (const EConvertError& e) {
                parts.error = e.Message();
            }
            ASSERT_EQ(parts, expected) << "round " << round << ", position " << position;
        }
    }
}

}  // namespace

}  // namespace core
