#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/child_process.h"
#include "tests/cli/temp_dir.h"
#include "tests/table_rows.h"

// The built program as a user runs it: its command line, binary standard streams and exit
// status. Under Wine only the rows Transform, Cp1251, BadPosition and Clusters run (see
// CMakeLists.txt).

namespace {

constexpr const char* kProgram = MORVELIN_CLI_PATH;

struct RunRow {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    int status;
    std::string output;
    std::string error;
};

void PrintTo(const RunRow& row, std::ostream* out) { *out << row.name; }

class EndToEndTest : public testing::TestWithParam<RunRow> {
protected:
    TempDir streams_;
};

TEST_P(EndToEndTest, RunsProgram)
{
    const RunRow& row = GetParam();
    const ProcessOutcome outcome = RunProcess(kProgram, row.arguments, row.input, streams_);
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.output, row.output);
    EXPECT_EQ(outcome.error, row.error);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, EndToEndTest, testing::Values(
    RunRow{"Transform", {"-p", " $3", "-i", "ЖЖ"}, "Привет\r\nмир\n\nabc", 0,
           "ПрЖЖивет\r\nмиЖЖр\n\nabЖЖc", ""},
    RunRow{"Cp1251", {"--encoding", "cp1251", "-p", "2", "-i", "ё"}, "\xCF\xF0\xE8\r\n\r\n", 0,
           "\xCF\xB8\xF0\xE8\r\n\r\n", ""},
    RunRow{"BadPosition", {"-p", "1,5", "-i", "X"}, "abc\n", 2, "",
           "'1,5' is not a valid integer value.\n"},
    RunRow{"UnknownOption", {"-p", "1", "-i", "X", "--frobnicate"}, "abc\n", 2, "",
           "morvelin-cli: unknown option '--frobnicate'\n"
           "Try 'morvelin-cli --help' for more information.\n"},
    RunRow{"Version", {"--version"}, "", 0, "morvelin-cli 1.0\n", ""},
    // A character is what a reader sees as one: the text lands after whole clusters.
    RunRow{"Clusters", {"-p", "2", "-i", "-"},
           "и\u0306ог\nе\u0308ж\r\ne\u0301te\n🇷🇺🇫🇷\n👨\u200D👩\u200D👧x\n👍🏽x\n1\uFE0F\u20E3x\n"
           "\u1100\u1161\u11A8x\n\u0915\u093Fx", 0,
           "и\u0306-ог\nе\u0308-ж\r\ne\u0301-te\n🇷🇺-🇫🇷\n👨\u200D👩\u200D👧-x\n👍🏽-x\n1\uFE0F\u20E3-x\n"
           "\u1100\u1161\u11A8-x\n\u0915\u093F-x", ""},
    RunRow{"OddRunOfRegionalIndicators", {"-p", "3", "-i", "-"}, "🇷🇺🇫x\n🇷🇺🇫🇷🇺\n", 0,
           "🇷🇺🇫-x\n🇷🇺🇫🇷-🇺\n", ""},
    RunRow{"CodePoints", {"--code-points", "-p", "2", "-i", "-"}, "и\u0306ог\n🇷🇺x\n", 0,
           "и-\u0306ог\n🇷-🇺x\n", ""}),
    RowName());
// clang-format on

TEST(EndToEndFilesTest, OutputFileIsAllOrNothing)
{
    const TempDir streams;
    const TempDir files;
    files.Write("список.txt", "ab\ncd");
    files.Write("out.txt", "old\n");
    const std::string input = files.Path("список.txt");
    const std::string output = files.Path("out.txt");
    const std::string missing = files.Path("missing.txt");

    const ProcessOutcome failed =
        RunProcess(kProgram, {"-p", "2", "-i", "|", "-o", output, input, missing}, "", streams);
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.error.starts_with("morvelin-cli: cannot open '" + missing)) << failed.error;
    EXPECT_EQ(files.Read("out.txt"), "old\n");
    EXPECT_EQ(files.Names(), (std::set<std::string>{"out.txt", "список.txt"}));

    const ProcessOutcome done =
        RunProcess(kProgram, {"-p", "2", "-i", "|", "-o", output, input, "-"}, "ef\n", streams);
    EXPECT_EQ(done.status, 0) << done.error;
    EXPECT_EQ(done.output, "");
    EXPECT_EQ(files.Read("out.txt"), "a|b\nc|d\ne|f\n");
}

}  // namespace
