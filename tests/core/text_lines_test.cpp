#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/text_lines.h"
#include "tests/plain_split.h"
#include "tests/table_rows.h"

namespace core {

using tests::Contents;
using tests::PlainCrLfSplit;
using tests::RowName;

namespace {

using Lines = std::vector<std::string_view>;

Lines ReadAll(const CrLfLines& lines)
{
    Lines result;
    const std::size_t count = lines.Count();
    for (std::size_t i = 0; i < count; ++i) {
        result.push_back(lines.Line(i));
    }
    return result;
}

struct SplitRow {
    const char* name;
    std::string_view text;
    Lines lines;
};

void PrintTo(const SplitRow& row, std::ostream* out) { *out << row.name; }

class CrLfLinesTest : public testing::TestWithParam<SplitRow> {};

TEST_P(CrLfLinesTest, SplitsAtCrLfOnly)
{
    const SplitRow& row = GetParam();
    const CrLfLines lines(row.text);
    EXPECT_EQ(ReadAll(lines), row.lines);
    // Read again backwards: a read before the last one must not be taken from the last position.
    for (std::size_t i = row.lines.size(); i-- > 0;) {
        EXPECT_EQ(lines.Line(i), row.lines[i]) << "line " << i;
    }
    EXPECT_EQ(lines.Line(row.lines.size()), "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, CrLfLinesTest, testing::Values(
    SplitRow{"Empty", "", {}},
    SplitRow{"OneLine", "abc", {"abc"}},
    SplitRow{"BreakAtEnd", "a\r\n", {"a"}},
    SplitRow{"EmptyLineAtEnd", "a\r\n\r\n", {"a", ""}},
    SplitRow{"OnlyBreak", "\r\n", {""}},
    SplitRow{"EmptyFirstLine", "\r\na", {"", "a"}},
    SplitRow{"EmptyLinesBetween", "a\r\n\r\n\r\nb", {"a", "", "", "b"}},
    SplitRow{"LoneLfIsContent", "a\nb\r\nc", {"a\nb", "c"}},
    SplitRow{"LoneCrIsContent", "a\rb", {"a\rb"}},
    SplitRow{"CrBeforeBreak", "a\r\r\nb", {"a\r", "b"}},
    SplitRow{"LfCrIsNoBreak", "a\n\rb", {"a\n\rb"}},
    SplitRow{"LoneCrAtEnd", "a\r", {"a\r"}},
    SplitRow{"LoneLfAfterBreak", "a\r\n\n", {"a", "\n"}},
    SplitRow{"Cyrillic", "слово\r\nдело", {"слово", "дело"}}),
    RowName());
// clang-format on

Lines PlainSplit(std::string_view text) { return Contents(PlainCrLfSplit(text)); }

// Counting works through the text in blocks; a break, a lone CR or a lone LF may fall at any
// offset, on either side of a block's edge.
TEST(CrLfLines, MatchesAPlainSplitWithBreaksAtEveryOffset)
{
    for (std::size_t offset = 0; offset < 600; ++offset) {
        for (const std::string_view tail : {"", "b", "\r\n", "\r", "\n\r\r\n\n", "\r\n\r\nb"}) {
            std::string text(offset, 'a');
            text += "\r\n";
            text += tail;
            SCOPED_TRACE(testing::Message() << offset << " + " << testing::PrintToString(tail));
            // Held without the terminating NUL of a string, so that a read past the end shows.
            const std::vector<char> exact(text.begin(), text.end());
            const std::string_view view(exact.data(), exact.size());
            ASSERT_EQ(ReadAll(CrLfLines(view)), PlainSplit(view));
            ASSERT_EQ(ReadAll(CrLfLines(view.substr(2))), PlainSplit(view.substr(2)));
        }
    }
    for (const std::string_view unit : {"\r\n", "\r\r\n\n"}) {
        std::string dense;
        for (int i = 0; i < 1000; ++i) {
            dense += unit;
        }
        EXPECT_EQ(ReadAll(CrLfLines(dense)), PlainSplit(dense));
    }
}

}  // namespace

}  // namespace core
