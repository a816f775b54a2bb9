#include <chrono>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "tests/cli/child_process.h"
#include "tests/cli/temp_dir.h"
#include "tests/table_rows.h"

#ifdef _WIN32
#include <windows.h>

#include "base/wide_text.h"
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#endif

namespace cli {

using tests::ChildOptions;
using tests::ProcessOutcome;
using tests::RowName;
using tests::RunningProcess;
using tests::RunProcess;
using tests::TempDir;
#ifdef _WIN32
using tests::ConsoleOutcome;
using tests::RunOnConsole;
#endif

// The built program as a user runs it: its command line, binary standard streams and exit
// status, its files, links and devices, signals, and on Windows its console and wildcards.
// Under Wine only the rows that show the Windows side run (see CMakeLists.txt).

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
    // A "Unicode" text file as Notepad saves it, and its big-endian twin.
    RunRow{"Utf16LittleEndian", {"-p", "2", "-i", "Ж"},
           std::string("\xFF\xFE\x1F\x04\x40\x04\r\0\n\0" "a\0", 12), 0,
           std::string("\xFF\xFE\x1F\x04\x16\x04\x40\x04\r\0\n\0" "a\0\x16\x04", 16), ""},
    RunRow{"Utf16BigEndian", {"-e", "UTF-16BE", "-p", "2", "-i", "Ж"},
           std::string("\xFE\xFF\x04\x1F\x04\x40\0\n", 8), 0,
           std::string("\xFE\xFF\x04\x1F\x04\x16\x04\x40\0\n", 10), ""},
    RunRow{"BadPosition", {"-p", "1,5", "-i", "X"}, "abc\n", 2, "",
           "'1,5' is not a valid integer value.\n"},
    RunRow{"UnknownOption", {"-p", "1", "-i", "X", "--frobnicate"}, "abc\n", 2, "",
           "morvelin-cli: unknown option '--frobnicate'\n"
           "Try 'morvelin-cli --help' for more information.\n"},
    RunRow{"CyrillicOptionWhole", {"-ж", "-p", "1", "-i", "X"}, "abc\n", 2, "",
           "morvelin-cli: unknown option '-ж'\n"
           "Try 'morvelin-cli --help' for more information.\n"},
    RunRow{"Version", {"--version"}, "", 0, "morvelin-cli 1.0\n", ""},
    RunRow{"HelpAsWindowsAsksForIt", {"-p", "1", "/?"}, "", 0, std::string(HelpText()), ""},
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

class EndToEndFilesTest : public testing::Test {
protected:
    // The names in files_ but the ones the test made.
    [[nodiscard]] std::set<std::string> Leftovers(const std::set<std::string>& made) const
    {
        std::set<std::string> names = files_.Names();
        for (const std::string& name : made) {
            names.erase(name);
        }
        return names;
    }

    TempDir streams_;
    TempDir files_;
};

TEST_F(EndToEndFilesTest, OutputFileIsAllOrNothing)
{
    files_.Write("список.txt", "ab\ncd");
    files_.Write("out.txt", "old\n");
    const std::string input = files_.Path("список.txt");
    const std::string output = files_.Path("out.txt");
    const std::string missing = files_.Path("missing.txt");

    const ProcessOutcome failed =
        RunProcess(kProgram, {"-p", "2", "-i", "|", "-o", output, input, missing}, "", streams_);
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.error.starts_with("morvelin-cli: cannot open '" + missing)) << failed.error;
    EXPECT_EQ(files_.Read("out.txt"), "old\n");
    EXPECT_EQ(files_.Names(), (std::set<std::string>{"out.txt", "список.txt"}));

    const ProcessOutcome done =
        RunProcess(kProgram, {"-p", "2", "-i", "|", "-o", output, input, "-"}, "ef\n", streams_);
    EXPECT_EQ(done.status, 0) << done.error;
    EXPECT_EQ(done.output, "");
    EXPECT_EQ(files_.Read("out.txt"), "a|b\nc|d\ne|f\n");
}

// Standard output goes on past an input that fails: one that is missing, and one that is the
// file standard output writes, which would be fed what is written without end and is refused as
// cat refuses it. That one is the file the test gives the program for standard output, which
// holds the first file's line by the time it is opened.
TEST_F(EndToEndFilesTest, StandardOutputGoesOnPastInputsThatFail)
{
    files_.Write("a.txt", "a");
    files_.Write("b.txt", "b\n");
    const std::string missing = files_.Path("missing.txt");
    const std::string output = streams_.Path("child-stdout");
    const std::pair<std::string, std::string> failures[] = {
        {missing, "cannot open '" + missing + "': "},
        {output, "cannot read '" + output + "': input file is output file\n"}};
    for (const auto& [input, message] : failures) {
        const ProcessOutcome outcome = RunProcess(
            kProgram, {"-p", "1", "-i", "> ", files_.Path("a.txt"), input, files_.Path("b.txt")},
            "", streams_);
        EXPECT_EQ(outcome.status, 1) << input;
        EXPECT_EQ(outcome.output, "> a\n> b\n") << input;
        EXPECT_TRUE(outcome.error.starts_with("morvelin-cli: " + message)) << outcome.error;
    }
}

// Several hard links to one file: the one named is replaced by a new file, and the others keep
// the old content, as with sed -i.
TEST_F(EndToEndFilesTest, HardLinksAreDetached)
{
    files_.Write("list.txt", "ab\n");
    std::filesystem::create_hard_link(std::filesystem::u8path(files_.Path("list.txt")),
                                      std::filesystem::u8path(files_.Path("other.txt")));
    const ProcessOutcome outcome = RunProcess(
        kProgram, {"-p", "2", "-i", "|", "-o", files_.Path("list.txt"), files_.Path("list.txt")},
        "", streams_);
    EXPECT_EQ(outcome.status, 0) << outcome.error;
    EXPECT_EQ(files_.Read("list.txt"), "a|b\n");
    EXPECT_EQ(files_.Read("other.txt"), "ab\n");
    EXPECT_EQ(std::filesystem::hard_link_count(std::filesystem::u8path(files_.Path("list.txt"))),
              1u);
    EXPECT_EQ(files_.Names(), (std::set<std::string>{"list.txt", "other.txt"}));
}

// Lines of `size` bytes or a little more, some of them empty; and the same with "> " before
// every line that is not.
[[nodiscard]] std::pair<std::string, std::string> LargeList(std::size_t size)
{
    std::string list;
    std::string marked;
    for (std::size_t i = 0; list.size() < size; ++i) {
        const std::string line = i % 20 == 0 ? "" : "строка " + std::to_string(i);
        list += line + "\n";
        marked += (line.empty() ? "" : "> ") + line + "\n";
    }
    return {list, marked};
}

// Files of some megabytes, which the program reads ahead and writes behind on threads of their
// own where it has a second processor, come out as small ones do: to standard output, through
// -o, after standard input, with an input that fails between them.
TEST_F(EndToEndFilesTest, LargeFiles)
{
    const auto [list, marked] = LargeList(3 << 20);
    files_.Write("big.txt", list);
    const std::string big = files_.Path("big.txt");
    const std::string missing = files_.Path("missing.txt");
    const ProcessOutcome toOutput =
        RunProcess(kProgram, {"-p", "1", "-i", "> ", big, missing, "-", big}, list, streams_);
    EXPECT_EQ(toOutput.status, 1);
    EXPECT_TRUE(toOutput.output == marked + marked + marked) << toOutput.output.size();
    EXPECT_TRUE(toOutput.error.starts_with("morvelin-cli: cannot open '" + missing + "'"))
        << toOutput.error;
    const ProcessOutcome toFile = RunProcess(
        kProgram, {"-p", "1", "-i", "> ", "-o", files_.Path("out.txt"), "-", big}, list, streams_);
    EXPECT_EQ(toFile.status, 0) << toFile.error;
    EXPECT_TRUE(files_.Read("out.txt") == marked + marked);
}

// The temporary name is short: a name as long as the system allows still works.
TEST_F(EndToEndFilesTest, LongestOutputName)
{
    const std::string name = std::string(250, 'x') + ".txt";
    files_.Write(name, "old\n");
    const ProcessOutcome outcome =
        RunProcess(kProgram, {"-p", "2", "-i", "|", "-o", files_.Path(name)}, "ab\n", streams_);
    EXPECT_EQ(outcome.status, 0) << outcome.error;
    EXPECT_EQ(files_.Read(name), "a|b\n");
}

// Paths longer than the 260 characters of MAX_PATH, which Windows takes only in the \\?\ form
// unless long paths are enabled: read from and written to.
TEST_F(EndToEndFilesTest, PathsLongerThanMaxPath)
{
    std::string folder;
    for (const char letter : {'a', 'b', 'c'}) {
        folder += std::string(90, letter) + "/";
        files_.MakeDirectory(folder);
    }
    files_.Write(folder + "in.txt", "ab\n");
    const std::string output = files_.Path(folder + "out.txt");
    ASSERT_GT(output.size(), 300u);
    const ProcessOutcome outcome =
        RunProcess(kProgram, {"-p", "2", "-i", "|", "-o", output, files_.Path(folder + "in.txt")},
                   "", streams_);
    EXPECT_EQ(outcome.status, 0) << outcome.error;
    EXPECT_EQ(files_.Read(folder + "out.txt"), "a|b\n");
}

// An interrupt while -o writes its temporary file removes it and leaves the target alone. The
// program is stopped mid-way through an input that has not ended: its temporary file is there
// and holds part of the output.
class EndToEndInterruptTest : public testing::TestWithParam<int> {
protected:
    TempDir streams_;
    TempDir files_;
};

TEST_P(EndToEndInterruptTest, RemovesTemporaryFile)
{
    files_.Write("out.txt", "old\n");
    RunningProcess program(kProgram, {"-p", "2", "-i", "|", "-o", files_.Path("out.txt")},
                           streams_);
    const std::string chunk(1 << 20, 'a');
    std::set<std::string> names;
    for (int i = 0; i < 50 && names.size() < 2; ++i) {
        program.WriteInput(chunk + "\n");
        names = files_.Names();
    }
    ASSERT_EQ(names.size(), 2u) << "no temporary file while the input was read";
    program.Stop(GetParam());
    const int status = program.Wait();
#ifndef _WIN32
    EXPECT_EQ(status, 128 + GetParam());
#else
    EXPECT_NE(status, 0);
#endif
    EXPECT_EQ(files_.Names(), (std::set<std::string>{"out.txt"}));
    EXPECT_EQ(files_.Read("out.txt"), "old\n");
}

#ifndef _WIN32
// SIGKILL, which no program sees coming, leaves the new file as it was when the program ended:
// beside the target, named for it and for what it is, where a listing shows it.
TEST_F(EndToEndFilesTest, KilledWhileWritingLeavesANamedFile)
{
    files_.Write("list.txt", "old\n");
    RunningProcess program(kProgram, {"-p", "2", "-i", "|", "-o", files_.Path("list.txt")},
                           streams_);
    const std::string chunk(1 << 20, 'a');
    for (int i = 0; i < 50 && files_.Names().size() < 2; ++i) {
        program.WriteInput(chunk + "\n");
    }
    program.Stop(SIGKILL);
    EXPECT_EQ(program.Wait(), 128 + SIGKILL);
    const std::set<std::string> left = Leftovers({"list.txt"});
    ASSERT_EQ(left.size(), 1u);
    const std::string name = *left.begin();
    EXPECT_TRUE(name.starts_with("list.txt.morvelin-") && name.ends_with(".tmp") &&
                name.size() == std::string("list.txt.morvelin-x1y2z3.tmp").size())
        << name;
    EXPECT_EQ(files_.Read("list.txt"), "old\n");
}

// Every signal whose default action ends the program, as a terminal, another program, a timer
// or a limit sends it.
INSTANTIATE_TEST_SUITE_P(Signals, EndToEndInterruptTest,
                         testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
                                         SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR),
                         [](const testing::TestParamInfo<int>& row) {
                             return std::string(sigabbrev_np(row.param));
                         });
#else
// The hardest end a process can have, TerminateProcess, with no handler run: its temporary file
// goes all the same. (Ctrl+C on its console is EndToEndConsoleTest's.)
INSTANTIATE_TEST_SUITE_P(Ends, EndToEndInterruptTest, testing::Values(0),
                         [](const testing::TestParamInfo<int>&) {
                             return std::string("Terminated");
                         });
#endif

#ifdef _WIN32

TEST(EndToEndConsoleTest, ReadsAndWritesConsoleAsText)
{
    // The console's code page is 866, in which the UTF-8 bytes of Cyrillic letters are other
    // letters: only UTF-16 shows them right. A line that begins with Ctrl+Z ends the input.
    const ConsoleOutcome outcome =
        RunOnConsole(kProgram, {"-p", "2", "-i", "Ж"}, L"привет\r\x1A\r", 866);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.screen.find("\nпЖривет\n"), std::string::npos) << outcome.screen;
}

// Ctrl+C while -o writes: the temporary file goes, the target stays as it was, and the program
// ends rather than take the rest of the input.
TEST(EndToEndConsoleTest, CtrlCRemovesTemporaryFile)
{
    const TempDir files;
    files.Write("out.txt", "old\n");
    const ConsoleOutcome outcome =
        RunOnConsole(kProgram, {"-p", "2", "-i", "Ж", "-o", files.Path("out.txt")}, L"abc\r", 866,
                     [&] { return files.Names().size() == 2; });
    EXPECT_NE(outcome.status, -1) << "Ctrl+C did not end the program";
    EXPECT_EQ(files.Names(), (std::set<std::string>{"out.txt"}));
    EXPECT_EQ(files.Read("out.txt"), "old\n");
}

TEST(EndToEndWildcardTest, ExpandsPatternsInFileArguments)
{
    const TempDir streams;
    const TempDir files;
    files.Write("б.txt", "b\n");
    files.Write("А.txt", "a\n");
    files.Write("c.txt", "c\n");
    files.Write("c.txt1", "not matched\n");
    files.Write("cc.txt", "cc\n");
    files.MakeDirectory("d.txt");
    const std::string dir = files.Path("");
    const ProcessOutcome all =
        RunProcess(kProgram, {"-p", "1", "-i", "> ", dir + "*.txt"}, "", streams);
    EXPECT_EQ(all.status, 0) << all.error;
    EXPECT_EQ(all.output, "> c\n> cc\n> a\n> b\n");
    const ProcessOutcome one = RunProcess(
        kProgram, {"-p", "1", "-i", "> ", dir + "?.txt", "-i", "* ", dir + "c?.tx?"}, "", streams);
    EXPECT_EQ(one.status, 0) << one.error;
    // c?.tx? takes c.txt too: a ? before a dot may stand for nothing.
    EXPECT_EQ(one.output, "* c\n* a\n* b\n* c\n* cc\n");
    const ProcessOutcome none =
        RunProcess(kProgram, {"-p", "1", "-i", "*", dir + "*.csv", dir + "c.txt"}, "", streams);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.output, "*c\n");
    EXPECT_EQ(none.error, "morvelin-cli: no file matches '" + dir + "*.csv'\n");
}

// -o CON is the console, written as text as standard output on a console is; and no
// byte-order mark of a file shows there as a character.
TEST(EndToEndConsoleTest, OutputToConsoleIsText)
{
    const TempDir files;
    files.Write("utf8.txt", "\xEF\xBB\xBFпривет\n");
    files.Write("utf16.txt", std::string("\xFF\xFE\x3C\x04\x38\x04\x40\x04\n\0", 10));
    const ConsoleOutcome outcome = RunOnConsole(
        kProgram,
        {"-p", "2", "-i", "Ж", files.Path("utf8.txt"), files.Path("utf16.txt"), "-o", "CON"}, L"",
        866);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.screen.starts_with("пЖривет\nмЖир\n")) << outcome.screen;
}

// As dir and Explorer: * and *.* take every file, with an extension or without, but hidden and
// system ones, which are read when named; letters in either case; numbers by their value.
TEST(EndToEndWildcardTest, MatchesAsWindowsUsersKnowIt)
{
    const TempDir streams;
    const TempDir files;
    for (const char* name : {"README", "file10.txt", "file2.txt", "Список.txt", "desktop.ini",
                             "Thumbs.db", "hidden.txt", "system.txt"}) {
        files.Write(name, std::string(name) + "\n");
    }
    const auto hide = [&](const char* name, DWORD attributes) {
        ASSERT_TRUE(SetFileAttributesW(base::ToWide(files.Path(name)).c_str(), attributes));
    };
    hide("desktop.ini", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    hide("Thumbs.db", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    hide("hidden.txt", FILE_ATTRIBUTE_HIDDEN);
    hide("system.txt", FILE_ATTRIBUTE_SYSTEM);
    const std::string dir = files.Path("");
    const std::string all = "file2.txt\nfile10.txt\nREADME\nСписок.txt\n";
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
        {{dir + "*"}, all},
        {{dir + "*.*"}, all},
        {{dir + "readme.*", dir + "FILE?.TXT", dir + "сПИСОК.*"},
         "README\nfile2.txt\nСписок.txt\n"},
        // Names without an extension; ? standing for nothing at the end and before a dot.
        {{dir + "*.", dir + "readme?", dir + "file??.txt"},
         "README\nREADME\nfile2.txt\nfile10.txt\n"},
        {{dir + "desktop.ini", dir + "Thumbs.db"}, "desktop.ini\nThumbs.db\n"},
    };
    for (const auto& [patterns, expected] : rows) {
        std::vector<std::string> arguments = {"-p", "1", "-i", ""};
        arguments.insert(arguments.end(), patterns.begin(), patterns.end());
        const ProcessOutcome outcome = RunProcess(kProgram, arguments, "", streams);
        EXPECT_EQ(outcome.status, 0) << patterns.front() << ": " << outcome.error;
        EXPECT_EQ(outcome.output, expected) << patterns.front();
    }
}

// -o makes its temporary file in the folder the patterns name: no pattern takes it in, nor one
// that a run that was ended left behind; named, that one is read.
TEST(EndToEndWildcardTest, PatternsNeverTakeInTheTemporaryFile)
{
    const TempDir streams;
    const TempDir files;
    files.Write("a.txt", "a\n");
    files.Write("b.dat", "b\n");
    const std::string leftover = "a.txt.morvelin-x1y2z3.tmp";
    files.Write(leftover, "left\n");
    const std::string dir = files.Path("");
    for (const char* pattern : {"*.*", "*"}) {
        const ProcessOutcome outcome = RunProcess(
            kProgram, {"-p", "1", "-i", "X", dir + pattern, "-o", dir + "all.txt"}, "", streams);
        EXPECT_EQ(outcome.status, 0) << pattern << ": " << outcome.error;
        EXPECT_EQ(files.Read("all.txt"), "Xa\nXb\n") << pattern;
        EXPECT_EQ(files.Names(), (std::set<std::string>{"a.txt", "all.txt", "b.dat", leftover}))
            << pattern;
        std::filesystem::remove(std::filesystem::u8path(files.Path("all.txt")));
    }
    const ProcessOutcome named =
        RunProcess(kProgram, {"-p", "1", "-i", "X", dir + "*.tmp", dir + leftover}, "", streams);
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.output, "Xleft\n");
    EXPECT_EQ(named.error, "morvelin-cli: no file matches '" + dir + "*.tmp'\n");
}

#else

// The standard descriptors a program may be started without: their numbers go to no file.
TEST_F(EndToEndFilesTest, ClosedStandardStreams)
{
    files_.Write("keep.txt", "precious\n");
    const std::string keep = files_.Path("keep.txt");
    const ProcessOutcome noInput =
        RunProcess(kProgram, {"-p", "1", "-i", "X", "-o", keep}, "", streams_, {{0}, {}});
    EXPECT_EQ(noInput.status, 1);
    EXPECT_EQ(noInput.error, "morvelin-cli: cannot read standard input: Bad file descriptor\n");
    EXPECT_EQ(files_.Read("keep.txt"), "precious\n");

    const ProcessOutcome noOutput =
        RunProcess(kProgram, {"-p", "1", "-i", "X", keep}, "", streams_, {{1}, {}});
    EXPECT_EQ(noOutput.status, 1);
    EXPECT_EQ(noOutput.error, "morvelin-cli: cannot write standard output: Bad file descriptor\n");
    EXPECT_EQ(files_.Read("keep.txt"), "precious\n");

    // The FIFO would take number 2 and get the message about the missing file in its text.
    ASSERT_EQ(::mkfifo(files_.Path("fifo").c_str(), 0600), 0);
    std::string read;
    std::thread reader([&] { read = files_.Read("fifo"); });
    const ProcessOutcome noError = RunProcess(
        kProgram, {"-p", "1", "-i", "X", "-o", files_.Path("fifo"), keep, files_.Path("no"), keep},
        "", streams_, {{2}, {}});
    reader.join();
    EXPECT_EQ(noError.status, 1);
    EXPECT_EQ(read, "Xprecious\nXprecious\n");
}

struct SelfFeedRow {
    const char* name;
    // A shell command run with $0 the program, $1 the file and $2 another input.
    const char* command;
    bool fileIsStandardInput;
    // The file afterwards: what the other input gave, where the redirection put it.
    std::string file;
};

void PrintTo(const SelfFeedRow& row, std::ostream* out) { *out << row.name; }

class EndToEndSelfFeedTest : public testing::TestWithParam<SelfFeedRow> {
protected:
    TempDir streams_;
    TempDir files_;
};

// Standard output redirected into a file the program reads: that input is refused, whatever
// the redirection, while bytes of it are left to read; the others go on.
TEST_P(EndToEndSelfFeedTest, RefusesInputThatIsOutput)
{
    const SelfFeedRow& row = GetParam();
    files_.Write("g.txt", "g\n");
    files_.Write("other.txt", "o\n");
    const std::string g = files_.Path("g.txt");
    const ProcessOutcome outcome = RunProcess(
        "/bin/bash", {"-c", row.command, kProgram, g, files_.Path("other.txt")}, "", streams_);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.error, "morvelin-cli: cannot read " +
                                 (row.fileIsStandardInput ? "standard input" : "'" + g + "'") +
                                 ": input file is output file\n");
    EXPECT_EQ(files_.Read("g.txt"), row.file);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Redirections, EndToEndSelfFeedTest, testing::Values(
    SelfFeedRow{"Appended", R"("$0" -p 1 -i '> ' "$1" "$2" >> "$1")", false, "g\n> o\n"},
    SelfFeedRow{"StandardInputAppended", R"("$0" -p 1 -i '> ' - "$2" < "$1" >> "$1")", true,
                "g\n> o\n"},
    // Written from the start, each line longer than it was would overrun what is still to read.
    SelfFeedRow{"ReadWriteFromStart", R"("$0" -p 1 -i '> ' "$1" "$2" 1<> "$1")", false,
                "> o\n"}),
    RowName());
// clang-format on

// The names by which a process reaches a descriptor it holds: each writes through that
// descriptor as the shell opened it, as -o - does, whatever the redirection (appending, from the
// start without truncating, truncating), and is refused as an input's own output as standard
// output is. Run by the shell with `exec`, so that $$ is the program's own process.
TEST_F(EndToEndFilesTest, DescriptorNamesWriteThroughTheDescriptor)
{
    struct Name {
        const char* option;
        // The descriptor the name stands for, which the redirection opens.
        const char* descriptor;
    };
    const Name names[] = {{"-", "1"},
                          {"/dev/stdout", "1"},
                          {"/dev/fd/1", "1"},
                          {"/proc/self/fd/1", "1"},
                          {"/proc/$$/fd/1", "1"},
                          {"/dev/fd/3", "3"}};
    struct Redirection {
        const char* op;
        // out.txt afterwards, when it held "0123456789\n" and the program wrote "a|b\n"; and
        // when it was an input too, of which the program wrote only what the other gave.
        const char* file;
        const char* fedFile;
        int fedStatus;
    };
    const Redirection redirections[] = {{">>", "0123456789\na|b\n", "0123456789\no|\n", 1},
                                        {"<>", "a|b\n456789\n", "o|\n3456789\n", 1},
                                        // Truncated first: nothing of it is left to read.
                                        {">", "a|b\n", "o|\n", 0}};
    files_.Write("in.txt", "ab\n");
    files_.Write("other.txt", "o\n");
    for (const Name& name : names) {
        for (const Redirection& redirection : redirections) {
            const std::string command = std::string(R"(exec "$0" -p 2 -i '|' -o )") + name.option +
                                        R"( "$1" )" + name.descriptor + redirection.op + R"( "$2")";
            files_.Write("out.txt", "0123456789\n");
            const ProcessOutcome written =
                RunProcess("/bin/bash",
                           {"-c", command, kProgram, files_.Path("in.txt"), files_.Path("out.txt")},
                           "", streams_);
            EXPECT_EQ(written.status, 0) << command << ": " << written.error;
            EXPECT_EQ(files_.Read("out.txt"), redirection.file) << command;

            // The output's own file as an input: refused, the other input written.
            files_.Write("out.txt", "0123456789\n");
            const ProcessOutcome fed =
                RunProcess("/bin/bash",
                           {"-c", command + R"( "$3")", kProgram, files_.Path("out.txt"),
                            files_.Path("out.txt"), files_.Path("other.txt")},
                           "", streams_);
            EXPECT_EQ(fed.status, redirection.fedStatus) << command;
            EXPECT_EQ(files_.Read("out.txt"), redirection.fedFile) << command;
            if (redirection.fedStatus != 0) {
                EXPECT_EQ(fed.error, "morvelin-cli: cannot read '" + files_.Path("out.txt") +
                                         "': input file is output file\n")
                    << command;
            }
        }
    }
    EXPECT_EQ(Leftovers({"in.txt", "other.txt", "out.txt"}), std::set<std::string>{});

    // A descriptor that is not open, before any input is read.
    const ProcessOutcome closed =
        RunProcess(kProgram, {"-p", "2", "-i", "|", "-o", "/dev/fd/5"}, "ab\n", streams_);
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.error, "morvelin-cli: cannot write '/dev/fd/5': Bad file descriptor\n");
}

struct StatusOf {
    explicit StatusOf(const std::string& path) { valid = ::lstat(path.c_str(), &status) == 0; }
    bool valid;
    struct stat status {};
};

// Anything that is not a regular file is written straight through and stays what it is.
TEST_F(EndToEndFilesTest, OutputThatIsNoRegularFile)
{
    files_.Write("in.txt", "ab\n");
    const std::string input = files_.Path("in.txt");

    // A private /dev/null, so that a failure cannot replace the system's.
    const std::string null = files_.Path("null");
    if (::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        const ProcessOutcome outcome =
            RunProcess(kProgram, {"-p", "2", "-i", "|", "-o", null, input}, "", streams_);
        EXPECT_EQ(outcome.status, 0) << outcome.error;
        EXPECT_TRUE(S_ISCHR(StatusOf(null).status.st_mode));
    }

    const std::string fifo = files_.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string read;
    std::thread reader([&] { read = files_.Read("fifo"); });
    const ProcessOutcome toFifo =
        RunProcess(kProgram, {"-p", "2", "-i", "|", "-o", fifo, input}, "", streams_);
    reader.join();
    EXPECT_EQ(toFifo.status, 0) << toFifo.error;
    EXPECT_EQ(read, "a|b\n");
    EXPECT_TRUE(S_ISFIFO(StatusOf(fifo).status.st_mode));

    // The names of a descriptor, here of standard output, which is a regular file: written
    // through, with no temporary file beside it.
    for (const std::string name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        const ProcessOutcome outcome =
            RunProcess(kProgram, {"-p", "2", "-i", "|", "-o", name, input}, "", streams_);
        EXPECT_EQ(outcome.status, 0) << name << ": " << outcome.error;
        EXPECT_EQ(outcome.output, "a|b\n") << name;
        EXPECT_EQ(streams_.Names(),
                  (std::set<std::string>{"child-stdin", "child-stdout", "child-stderr"}));
    }

    // A process substitution: a pipe named /dev/fd/N.
    const ProcessOutcome substituted = RunProcess(
        "/bin/bash",
        {"-c", "\"$0\" -p 2 -i '|' -o >(cat > \"$2\") \"$1\"; status=$?; wait; exit $status",
         kProgram, input, files_.Path("from-pipe.txt")},
        "", streams_);
    EXPECT_EQ(substituted.status, 0) << substituted.error;
    EXPECT_EQ(files_.Read("from-pipe.txt"), "a|b\n");
    EXPECT_EQ(Leftovers({"in.txt", "null", "fifo", "from-pipe.txt"}), std::set<std::string>{});
}

// Through a symbolic link the file it leads to is replaced, in its own directory, and the link
// stays; a link to nothing gets its file made.
TEST_F(EndToEndFilesTest, OutputThroughSymbolicLinks)
{
    files_.MakeDirectory("real");
    files_.MakeDirectory("links");
    files_.Write("real/list.txt", "ab\n");
    ASSERT_EQ(::symlink("../real/list.txt", files_.Path("links/first").c_str()), 0);
    ASSERT_EQ(::symlink("first", files_.Path("links/second").c_str()), 0);
    ASSERT_EQ(::symlink("../real/new.txt", files_.Path("links/dangling").c_str()), 0);
    const std::string second = files_.Path("links/second");
    ProcessOutcome outcome =
        RunProcess(kProgram, {"-p", "2", "-i", "|", "-o", second, second}, "", streams_);
    EXPECT_EQ(outcome.status, 0) << outcome.error;
    EXPECT_EQ(files_.Read("real/list.txt"), "a|b\n");
    EXPECT_TRUE(S_ISLNK(StatusOf(second).status.st_mode));
    EXPECT_TRUE(S_ISLNK(StatusOf(files_.Path("links/first")).status.st_mode));

    outcome = RunProcess(kProgram, {"-p", "2", "-i", "|", "-o", files_.Path("links/dangling")},
                         "cd\n", streams_);
    EXPECT_EQ(outcome.status, 0) << outcome.error;
    EXPECT_EQ(files_.Read("real/new.txt"), "c|d\n");
    EXPECT_TRUE(S_ISLNK(StatusOf(files_.Path("links/dangling")).status.st_mode));
    std::set<std::string> inReal;
    for (const auto& entry : std::filesystem::directory_iterator(files_.Path("real"))) {
        inReal.insert(entry.path().filename().string());
    }
    EXPECT_EQ(inReal, (std::set<std::string>{"list.txt", "new.txt"}));
}

constexpr unsigned kNobody = 65534;

// A copy of the program that any user may run, wherever the build tree is.
[[nodiscard]] std::string ProgramForAnyone(const TempDir& dir)
{
    const std::string copy = dir.Path("morvelin-cli");
    std::filesystem::copy_file(kProgram, copy, std::filesystem::copy_options::overwrite_existing);
    ::chmod(copy.c_str(), 0755);
    return copy;
}

// The ordinary user the tests run the program as when they run as root, its own group, another
// group and another user.
constexpr unsigned kUser = 2000;
constexpr unsigned kOtherGroup = 4321;

// The access control list as getfacl shows it, numerically.
[[nodiscard]] std::string AclOf(const std::string& path, const TempDir& streams)
{
    return RunProcess("/usr/bin/getfacl", {"-cn", path}, "", streams).output;
}

enum class Runner { Root, User };

struct PermissionRow {
    const char* name;
    Runner runner;
    const char* umask;
    // Shell commands that make the directory ready, run in it before f is written: as the
    // runner, then as root.
    const char* asRunner;
    const char* asRoot = "";
    bool userInOtherGroup = false;
    // Whether -o can keep f's owner and group, which the shell, writing f in place, keeps.
    bool ownerKept = true;
    bool groupKept = true;
};

void PrintTo(const PermissionRow& row, std::ostream* out) { *out << row.name; }

class EndToEndPermissionsTest : public testing::TestWithParam<PermissionRow> {
protected:
    TempDir streams_;
    TempDir files_;
};

// A file -o makes or replaces gets the owner, group, mode and access control list that the
// shell's > leaves, run by the same user with the same umask in a directory made the same way;
// never more. Where the group cannot be kept (the user is not in it), the file gets no access by
// group at all: the user's own group must not get in where the old group was let in. As root
// and as an ordinary user: a test that runs as one runs the ordinary user's rows as itself.
TEST_P(EndToEndPermissionsTest, AsTheShellGivesThem)
{
    const PermissionRow& row = GetParam();
    const bool root = ::geteuid() == 0;
    if (!root && (row.runner == Runner::Root || *row.asRoot != '\0')) {
        GTEST_SKIP() << "the row needs root, and the test runs as an ordinary user";
    }
    if (std::string(row.asRunner).find("setfacl") != std::string::npos &&
        ::access("/usr/bin/setfacl", X_OK) != 0) {
        GTEST_SKIP() << "needs setfacl and getfacl (Debian's acl)";
    }
    ChildOptions runner;
    if (root && row.runner == Runner::User) {
        runner.user = kUser;
        runner.group = kUser;
        if (row.userInOtherGroup) {
            runner.groups = {kOtherGroup};
        }
    }
    const unsigned runnerUser = runner.user.value_or(::geteuid());
    const unsigned runnerGroup = runner.group.value_or(::getegid());
    ASSERT_EQ(::chmod(files_.Path("").c_str(), 0777), 0);
    const std::string program = ProgramForAnyone(streams_);
    const auto shell = [&](const std::string& script, const char* directory, const ChildOptions& as,
                           std::string_view input = "") {
        return RunProcess("/bin/sh", {"-c", script, program, files_.Path(directory)}, input,
                          streams_, as);
    };
    for (const char* directory : {"shell", "program"}) {
        ProcessOutcome made = shell(
            std::string(R"(mkdir "$1" && cd "$1" && )") + row.asRunner + " :", directory, runner);
        ASSERT_EQ(made.status, 0) << made.error;
        made = shell(std::string(R"(cd "$1" && )") + row.asRoot + " :", directory, {});
        ASSERT_EQ(made.status, 0) << made.error;
    }
    const std::string umask = std::string(R"(cd "$1" && umask )") + row.umask + " && ";
    const ProcessOutcome byShell = shell(umask + R"(printf 'new\n' > f)", "shell", runner);
    ASSERT_EQ(byShell.status, 0) << byShell.error;
    const ProcessOutcome byProgram =
        shell(umask + R"(exec "$0" -p 1 -i '' -o f)", "program", runner, "new\n");
    ASSERT_EQ(byProgram.status, 0) << byProgram.error;
    EXPECT_EQ(byProgram.error, "");
    EXPECT_EQ(files_.Read("program/f"), "new\n");

    const struct stat expected = StatusOf(files_.Path("shell/f")).status;
    const struct stat got = StatusOf(files_.Path("program/f")).status;
    std::string acl = AclOf(files_.Path("shell/f"), streams_);
    mode_t mode = expected.st_mode & 07777;
    if (!row.groupKept) {
        // No access by group: with an access control list its group entry, else the mode's
        // group bits, which with a list are its mask.
        const std::size_t entry = acl.find("group::");
        acl.replace(entry + 7, 3, "---");
        mode &= ~static_cast<mode_t>(S_ISGID);
        if (acl.find("mask::") == std::string::npos) {
            mode &= ~static_cast<mode_t>(S_IRWXG);
        }
    }
    EXPECT_EQ(got.st_uid, row.ownerKept ? expected.st_uid : runnerUser);
    EXPECT_EQ(got.st_gid, row.groupKept ? expected.st_gid : runnerGroup);
    EXPECT_EQ(got.st_mode & 07777, mode);
    EXPECT_EQ(AclOf(files_.Path("program/f"), streams_), acl);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(files_.Path("program")),
                            std::filesystem::directory_iterator()),
              1);
}

constexpr const char* kOldFile = R"(printf 'old\n' > f && chmod 0640 f &&)";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, EndToEndPermissionsTest, testing::Values(
    PermissionRow{"NewFile", Runner::User, "022", ""},
    PermissionRow{"NewFileUmask077", Runner::User, "077", ""},
    PermissionRow{"NewFileAsRoot", Runner::Root, "027", ""},
    // The umask does not count where the directory has a default ACL.
    PermissionRow{"NewFileDefaultAcl", Runner::User, "022", "setfacl -d -m u:1234:rwx,g::rwx . &&"},
    PermissionRow{"NewFileDefaultAclAsRoot", Runner::Root, "077",
                  "setfacl -d -m u:1234:rwx,g::rwx . &&"},
    PermissionRow{"NewFileSetGroupIdDirectory", Runner::User, "022", "",
                  "chgrp 4321 . && chmod 2777 . &&"},
    PermissionRow{"OwnFile", Runner::User, "022", kOldFile},
    PermissionRow{"OwnFileAcl", Runner::User, "022",
                  R"(printf 'old\n' > f && chmod 0600 f && setfacl -m u:1234:r f &&)"},
    PermissionRow{"OwnFileOfAGroupOfTheUser", Runner::User, "022", kOldFile, "chgrp 4321 f &&",
                  true},
    PermissionRow{"OwnFileOfAnotherGroup", Runner::User, "022", kOldFile, "chgrp 4321 f &&",
                  false, true, false},
    PermissionRow{"OwnFileOfAnotherGroupAcl", Runner::User, "022",
                  R"(printf 'old\n' > f && chmod 0640 f && setfacl -m u:1234:r f &&)",
                  "chgrp 4321 f &&", false, true, false},
    PermissionRow{"AnotherUsersFile", Runner::User, "022", "",
                  R"(printf 'old\n' > f && chown 3000:3000 f && chmod 0666 f &&)", false, false,
                  false},
    PermissionRow{"AnotherUsersFileAsRoot", Runner::Root, "022", "",
                  R"(printf 'old\n' > f && chown 3000:4321 f && chmod 0604 f &&)"},
    // Writing a file takes away its set-user-ID bit, and its set-group-ID bit where the group
    // may run it, unless root writes it.
    PermissionRow{"SetIdBits", Runner::User, "022", R"(printf 'old\n' > f && chmod 6755 f &&)"},
    PermissionRow{"SetGroupIdNotExecutable", Runner::User, "022",
                  R"(printf 'old\n' > f && chmod 2644 f &&)"},
    PermissionRow{"SetIdBitsAsRoot", Runner::Root, "022", "",
                  R"(printf 'old\n' > f && chown 2000:2000 f && chmod 6755 f &&)"}),
    RowName());
// clang-format on

// As the shell's > refuses: a file its user may not write is not theirs to replace, even in a
// directory anyone may write to; and that before any input is read.
TEST_F(EndToEndFilesTest, FileItsUserMayNotWriteIsRefused)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "running the program as another user takes root";
    }
    ASSERT_EQ(::chmod(files_.Path("").c_str(), 0777), 0);
    const std::string program = ProgramForAnyone(streams_);
    for (const mode_t mode : {mode_t{0444}, mode_t{0644}}) {
        files_.Write("out.txt", "old\n");
        const std::string out = files_.Path("out.txt");
        ASSERT_EQ(::chmod(out.c_str(), mode), 0);
        const ProcessOutcome outcome =
            RunProcess(program, {"-p", "2", "-i", "|", "-o", out, files_.Path("missing.txt")}, "",
                       streams_, {{}, kNobody});
        EXPECT_EQ(outcome.status, 1) << mode;
        EXPECT_EQ(outcome.error, "morvelin-cli: cannot write '" + out + "': Permission denied\n");
        EXPECT_EQ(files_.Read("out.txt"), "old\n");
        EXPECT_EQ(StatusOf(out).status.st_uid, 0u);
        EXPECT_EQ(files_.Names(), std::set<std::string>{"out.txt"});
    }
}

// The ACL, the other extended attributes and the flags that only say how the file is kept stay
// as they were, so that nobody gets in whom the old file kept out. A file in a directory with a
// default ACL does not take that ACL on. Seen through setfacl and getfacl, which scripts/setup
// installs.
TEST_F(EndToEndFilesTest, ReplacedFileKeepsAclAndExtendedAttributes)
{
    if (::access("/usr/bin/setfacl", X_OK) != 0 || ::access("/usr/bin/getfacl", X_OK) != 0) {
        GTEST_SKIP() << "needs setfacl and getfacl (Debian's acl)";
    }
    files_.Write("out.txt", "old\n");
    const std::string out = files_.Path("out.txt");
    ASSERT_EQ(::chmod(out.c_str(), 0600), 0);
    const ProcessOutcome acl =
        RunProcess("/usr/bin/setfacl", {"-m", "u:nobody:r", out}, "", streams_);
    if (acl.status != 0) {
        GTEST_SKIP() << "the file system of " << files_.Path("") << " has no ACLs: " << acl.error;
    }
    const bool attributes = ::setxattr(out.c_str(), "user.morvelin", "kept", 4, 0) == 0;
    bool flags = false;
    if (const int fd = ::open(out.c_str(), O_RDONLY); fd >= 0) {
        int set = FS_NODUMP_FL | FS_NOATIME_FL;
        flags = ::ioctl(fd, FS_IOC_SETFLAGS, &set) == 0;
        ::close(fd);
    }
    const std::string before = AclOf(out, streams_);
    ASSERT_NE(before.find("user:65534:r--"), std::string::npos) << before;

    ProcessOutcome outcome =
        RunProcess(kProgram, {"-p", "2", "-i", "|", "-o", out}, "ab\n", streams_);
    EXPECT_EQ(outcome.status, 0) << outcome.error;
    EXPECT_EQ(files_.Read("out.txt"), "a|b\n");
    EXPECT_EQ(AclOf(out, streams_), before);
    EXPECT_EQ(StatusOf(out).status.st_mode & 07777, 0640u);
    if (attributes) {
        char value[8] = {};
        EXPECT_EQ(::getxattr(out.c_str(), "user.morvelin", value, sizeof value), 4);
        EXPECT_EQ(std::string(value), "kept");
    }
    if (flags) {
        const int fd = ::open(out.c_str(), O_RDONLY);
        int kept = 0;
        EXPECT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &kept), 0);
        ::close(fd);
        EXPECT_EQ(kept & (FS_NODUMP_FL | FS_NOATIME_FL), FS_NODUMP_FL | FS_NOATIME_FL);
    }

    files_.MakeDirectory("shared");
    files_.Write("shared/list.txt", "old\n");
    const std::string list = files_.Path("shared/list.txt");
    ASSERT_EQ(RunProcess("/usr/bin/setfacl", {"-d", "-m", "u:nobody:rw", files_.Path("shared")}, "",
                         streams_)
                  .status,
              0);
    const std::string plain = AclOf(list, streams_);
    outcome = RunProcess(kProgram, {"-p", "2", "-i", "|", "-o", list}, "ab\n", streams_);
    EXPECT_EQ(outcome.status, 0) << outcome.error;
    EXPECT_EQ(AclOf(list, streams_), plain);
}

// A write that would raise a signal that ends the program fails instead, with a message, and the
// temporary file goes: a file larger than the limit of ulimit -f (SIGXFSZ), and a message to a
// standard error that nobody reads any more (SIGPIPE).
TEST_F(EndToEndFilesTest, WriteThatWouldRaiseASignalFails)
{
    // Large enough to be read ahead and written behind on threads of their own.
    files_.Write("in.txt", std::string(3 << 20, 'a') + "\n");
    files_.Write("out.txt", "old\n");
    const std::string out = files_.Path("out.txt");
    ChildOptions limited;
    limited.fileSizeLimit = 2 << 20;
    ProcessOutcome outcome = RunProcess(
        kProgram, {"-p", "2", "-i", "|", "-o", out, files_.Path("in.txt")}, "", streams_, limited);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.error, "morvelin-cli: cannot write '" + out + "': File too large\n");
    EXPECT_EQ(files_.Read("out.txt"), "old\n");
    EXPECT_EQ(files_.Names(), (std::set<std::string>{"in.txt", "out.txt"}));

    ChildOptions closedError;
    closedError.errorToClosedPipe = true;
    outcome = RunProcess(
        kProgram,
        {"-p", "2", "-i", "|", "-o", out, files_.Path("in.txt"), files_.Path("missing.txt")}, "",
        streams_, closedError);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(files_.Read("out.txt"), "old\n");
    EXPECT_EQ(files_.Names(), (std::set<std::string>{"in.txt", "out.txt"}));
}

// A file its user may write but the system will not let be replaced: the message says why, and
// what way there is, before any input is read. Another user's file in a directory with the
// sticky bit (/tmp), which the shell's > writes in place; and files with the flags of chattr
// that keep them from change.
TEST_F(EndToEndFilesTest, ReplacementTheSystemRefusesSaysWhy)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "files of another user, and file flags, take root";
    }
    const std::string program = ProgramForAnyone(streams_);
    files_.MakeDirectory("sticky");
    ASSERT_EQ(::chmod(files_.Path("sticky").c_str(), 01777), 0);
    files_.Write("sticky/other.txt", "old\n");
    const std::string other = files_.Path("sticky/other.txt");
    ASSERT_EQ(::chown(other.c_str(), 3000, 3000), 0);
    ASSERT_EQ(::chmod(other.c_str(), 0666), 0);
    ProcessOutcome outcome =
        RunProcess(program, {"-p", "2", "-i", "|", "-o", other, files_.Path("missing.txt")}, "",
                   streams_, {{}, kUser});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.error,
              "morvelin-cli: cannot replace '" + other +
                  "': in a directory with the sticky bit only its owner may replace it; write it "
                  "in place with the shell's '>', or copy the output over it\n");
    EXPECT_EQ(files_.Read("sticky/other.txt"), "old\n");

    struct Flag {
        const char* chattr;
        const char* why;
    };
    for (const Flag& flag :
         {Flag{"+i",
               "it is immutable (chattr +i): nothing may change it until the flag is taken "
               "off"},
          Flag{"+a", "it is append-only (chattr +a): only the shell's '>>' may add to it"}}) {
        files_.Write("flagged.txt", "old\n");
        const std::string flagged = files_.Path("flagged.txt");
        if (RunProcess("/usr/bin/chattr", {flag.chattr, flagged}, "", streams_).status != 0) {
            GTEST_SKIP() << "the file system of " << flagged << " has no flags";
        }
        outcome = RunProcess(kProgram, {"-p", "2", "-i", "|", "-o", flagged}, "ab\n", streams_);
        (void)RunProcess("/usr/bin/chattr", {"-ia", flagged}, "", streams_);
        EXPECT_EQ(outcome.status, 1) << flag.chattr;
        EXPECT_EQ(outcome.error,
                  "morvelin-cli: cannot replace '" + flagged + "': " + flag.why + "\n");
        EXPECT_EQ(files_.Read("flagged.txt"), "old\n");
    }
    EXPECT_EQ(Leftovers({"sticky", "flagged.txt"}), std::set<std::string>{});
}

// A file that may be written in a directory that takes no new file: the message says that it is
// the directory.
TEST_F(EndToEndFilesTest, ReadOnlyDirectoryIsNamed)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "running the program as another user takes root";
    }
    files_.MakeDirectory("locked");
    files_.Write("locked/out.txt", "old\n");
    const std::string out = files_.Path("locked/out.txt");
    ASSERT_EQ(::chown(out.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(files_.Path("locked").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(files_.Path("").c_str(), 0755), 0);
    const ProcessOutcome outcome =
        RunProcess(ProgramForAnyone(streams_), {"-p", "2", "-i", "|", "-o", out}, "ab\n", streams_,
                   {{}, kNobody});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.error, "morvelin-cli: cannot replace '" + out +
                                 "': no new file can be made in its directory '" +
                                 files_.Path("locked") + "': Permission denied\n");
    EXPECT_EQ(files_.Read("locked/out.txt"), "old\n");
    ::chmod(files_.Path("locked").c_str(), 0755);
}

// The new file is on disk before it takes the name, and the directory after: seen through
// strace, which scripts/setup installs (without it, as when ctest runs alone, the test is skipped).
TEST_F(EndToEndFilesTest, OutputFileIsSyncedBeforeAndAfterTheRename)
{
    if (::access("/usr/bin/strace", X_OK) != 0) {
        GTEST_SKIP() << "needs strace";
    }
    const std::string trace = files_.Path("trace");
    // LeakSanitizer, in the sanitized build, cannot work under ptrace.
    const ProcessOutcome outcome =
        RunProcess("/usr/bin/env",
                   {"ASAN_OPTIONS=detect_leaks=0", "/usr/bin/strace", "-e",
                    "trace=fsync,fdatasync,rename,renameat,renameat2", "-o", trace, kProgram, "-p",
                    "2", "-i", "|", "-o", files_.Path("out.txt")},
                   "ab\n", streams_);
    ASSERT_EQ(outcome.status, 0) << outcome.error;
    std::vector<std::string> calls;
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        calls.push_back(line.substr(0, line.find('(')));
    }
    EXPECT_EQ(calls,
              (std::vector<std::string>{"fsync", "rename", "fsync", "+++ exited with 0 +++"}));
}

// A signal that comes once the new file is being put in place cannot make a failure of a file
// replaced in full, which a script would then write again: the program finishes, says so and
// ends with 0. One that comes before, while the new file is flushed, still ends the program as
// the signal would, with the old file in place. strace sends each as the call begins; a large
// input is read ahead and written behind on threads of their own.
TEST_F(EndToEndFilesTest, SignalDuringTheReplacement)
{
    if (::access("/usr/bin/strace", X_OK) != 0) {
        GTEST_SKIP() << "needs strace";
    }
    struct Row {
        // The call, as strace's inject= takes it (the first fsync is the new file's, the second
        // its directory's).
        const char* call;
        int signal;
        bool large;
        bool replaced;
    };
    const Row rows[] = {
        {"fsync:when=1", SIGTERM, false, false}, {"rename", SIGTERM, false, true},
        {"rename", SIGINT, false, true},         {"fsync:when=2", SIGHUP, false, true},
        {"fsync:when=1", SIGTERM, true, false},  {"rename", SIGTERM, true, true}};
    const auto [list, marked] = LargeList(3 << 20);
    files_.Write("big.txt", list);
    const std::string out = files_.Path("out.txt");
    for (const Row& row : rows) {
        files_.Write("out.txt", "old\n");
        const std::string inject =
            std::string("inject=") + row.call + ":signal=" + sigabbrev_np(row.signal);
        const ProcessOutcome outcome =
            RunProcess("/usr/bin/env",
                       {"ASAN_OPTIONS=detect_leaks=0", "/usr/bin/strace", "-f", "-qqq", "-o",
                        "/dev/null", "-e", "trace=fsync,rename", "-e", inject, kProgram, "-p", "1",
                        "-i", "> ", "-o", out, row.large ? files_.Path("big.txt") : "-"},
                       "ab\n", streams_);
        const std::string name = inject + (row.large ? ", large" : "");
        EXPECT_EQ(outcome.status, row.replaced ? 0 : 128 + row.signal)
            << name << ": " << outcome.error;
        const std::string file = files_.Read("out.txt");
        EXPECT_TRUE(file == (!row.replaced ? "old\n" : row.large ? marked : "> ab\n")) << name;
        EXPECT_EQ(files_.Names(), (std::set<std::string>{"big.txt", "out.txt"})) << name;
        if (row.replaced) {
            EXPECT_EQ(outcome.error, "morvelin-cli: '" + out + "' is replaced in full; SIG" +
                                         sigabbrev_np(row.signal) + " came too late to stop it\n")
                << name;
        }
    }
}

#endif

}  // namespace

}  // namespace cli
