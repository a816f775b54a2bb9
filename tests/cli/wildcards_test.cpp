/*
 * Checks which file names a wildcard pattern takes and in what order names are listed. Each table
 * row becomes one run of the parameterized test, which passes the row's pattern to MatchesWildcard
 * with names that must match and names that must not. The order is checked apart from the table,
 * by sorting a shuffled list with ListedBefore.
 */
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/input/wildcards.h"
#include "tests/table_rows.h"

namespace cli {

using tests::RowName;

namespace {

struct MatchRow {
    const char* name;
    std::wstring pattern;
    std::vector<std::wstring> matched;
    std::vector<std::wstring> unmatched;
};

// GoogleTest finds this overload through the namespace of MatchRow; without it a failing row would
// be printed as raw bytes.
void PrintTo(const MatchRow& row, std::ostream* out) { *out << row.name; }

class WildcardTest : public testing::TestWithParam<MatchRow> {};

TEST_P(WildcardTest, MatchesNames)
{
    const MatchRow& row = GetParam();
    for (const std::wstring& name : row.matched) {
        // The pattern must cover the whole name, and a star may have to grow after a partial
        // match. For *ab*abc on abababc, the text after the first ab is ababc: trying abc there
        // fails at its third character, so the second star must take ab before abc fits.
        EXPECT_TRUE(MatchesWildcard(row.pattern, name)) << testing::PrintToString(name);
    }
    for (const std::wstring& name : row.unmatched) {
        EXPECT_FALSE(MatchesWildcard(row.pattern, name)) << testing::PrintToString(name);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Patterns, WildcardTest, testing::Values(
    MatchRow{"Star", L"*", {L"README", L"a.txt", L".hidden", L"x"}, {}},
    MatchRow{"StarDotStar", L"*.*", {L"README", L"a.txt", L"a.b.c"}, {}},
    MatchRow{"AnyExtension", L"README.*", {L"README", L"readme.md", L"README.txt.bak"},
             {L"README2", L"READ.ME"}},
    MatchRow{"Extension", L"*.txt", {L"a.txt", L"A.TXT", L".txt", L"a.b.txt"},
             {L"a.txt1", L"atxt", L"a.txt.bak"}},
    // As dir takes it, ? may stand for nothing before a dot or at the end of a name.
    MatchRow{"Question", L"file?.txt", {L"file2.txt", L"FILE2.TXT", L"file😀.txt", L"file.txt"},
             {L"file10.txt", L"file..txt"}},
    MatchRow{"Questions", L"a??", {L"a", L"ab", L"abc"}, {L"abcd", L"a.b", L"a.", L"b"}},
    MatchRow{"NoExtension", L"*.", {L"README", L"Makefile", L"a b"},
             {L"a.txt", L"a.b.c", L".hidden"}},
    MatchRow{"NameWithoutExtension", L"readme.", {L"README"}, {L"readme.txt", L"readme2"}},
    MatchRow{"ExtensionOfOneOrNone", L"*.?", {L"README", L"a.c", L"a.b.c"}, {L"a.cc"}},
    MatchRow{"StarTakesMoreAfterAFalseStart", L"*ab*abc", {L"abababc", L"abcabxabc"},
             {L"ababab", L"abc"}},
    MatchRow{"CyrillicCase", L"сПИСОК*.txt", {L"Список.txt", L"СПИСОК-2.TXT", L"список.txt"},
             {L"спиксок.txt"}},
    MatchRow{"SpacesAndSemicolons", L" a;b*", {L" a;b.txt"}, {L"a;b.txt", L" a"}}),
    RowName());
// clang-format on

// Explorer's order: numbers by their value, then letters of any case together, Latin before
// Cyrillic, and names equal but for case in a fixed order.
TEST(ExplorerOrderTest, ListsNamesAsExplorerDoes)
{
    std::vector<std::wstring> names = {L"file10.txt", L"б.txt", L"File2.txt", L"а.txt",
                                       L"file1.txt",  L"B.txt", L"a.txt",     L"A.txt"};
    // The comparator must tell a.txt and A.txt apart, since std::sort does not keep the order of
    // equal elements. Comparing plain character codes would fail here: file10.txt would come
    // before file2.txt, and B.txt before a.txt.
    std::sort(names.begin(), names.end(), ListedBefore);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"A.txt", L"a.txt", L"B.txt", L"file1.txt",
                                                L"File2.txt", L"file10.txt", L"а.txt", L"б.txt"}));
}

}  // namespace

}  // namespace cli
