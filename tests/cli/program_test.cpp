/*
 * Runs the program in process through RunProgram, with strings in place of the standard streams,
 * and checks the exit status, both outputs and whether standard input was touched. Tables of rows
 * drive the cases that need no files: each row is a command line with the text or the message it
 * must give, run through RunCli on the plain loop. Cases with files use a fixture that owns a
 * temporary directory and runs each test twice, once for each Overlap, so both loops are held to
 * the same bytes and messages. Cases where standard input itself breaks call RunProgram directly,
 * because RunCli has no way to put in a failing source.
 */
#include <algorithm>
#include <cstddef>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "cli/io_error.h"
#include "cli/program.h"
#include "tests/cli/temp_dir.h"
#include "tests/string_streams.h"
#include "tests/table_rows.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace cli {

using tests::RowName;
using tests::StringSink;
using tests::StringSource;
using tests::TempDir;

namespace {

struct Outcome {
    int status;
    std::string output;
    std::string error;
    // Taken from the source's count of reads, not from the output, so a test can tell "failed
    // before reading" from "read the input and then threw the result away".
    bool inputRead;
};

// The two ways the program runs: all in turn on one thread, and with files read ahead and the
// output written behind on threads of their own, here for any size.
constexpr Overlap kPlain{false, 0};
constexpr Overlap kOverlapped{true, 0};

// The arguments start at the first option, without the program's name. Nothing is kept between
// calls: each one makes its own three streams.
[[nodiscard]] Outcome RunCli(const std::vector<std::string>& arguments, std::string_view input = "",
                             bool consoles = false, const Overlap& overlap = kPlain)
{
    StringSource in(input);
    StringSink out;
    StringSink err;
    // One flag fills both console fields, so through this helper the two are on together or off
    // together.
    const int status = RunProgram(arguments, {in, out, err, consoles, consoles}, overlap);
    return {status, out.text, err.text, in.Reads() != 0};
}

// Standard input that fails after handing out its text.
class FailingSource : public core::ByteSource {
public:
    // Keeps only a view, so the text must outlive the source. A literal does; a std::string has to
    // be a named variable, not a temporary.
    explicit FailingSource(std::string_view text) : text_(text) {}

    // Does not report an end of input: once the text has run out, the next call throws. With a
    // large buffer "partial line\nhalf" comes out as one read of 17 bytes, and the second read
    // fails.
    std::size_t Read(std::span<char> buffer) override
    {
        // Tested before copying, so the failure gets a call of its own and the bytes before it
        // have all been handed out. An empty text fails on the first read.
        if (text_.empty()) {
            throw IoError("cannot read standard input: Input/output error");
        }
        const std::size_t size = std::min(buffer.size(), text_.size());
        std::copy_n(text_.data(), size, buffer.data());
        // Moves past what was handed out. Without this the same bytes would come again on each
        // read and the failure would not be reached.
        text_.remove_prefix(size);
        return size;
    }

private:
    std::string_view text_;
};

// One line of every byte value that is not a line break, with `insertion` after the first `at`.
[[nodiscard]] std::string AllBytesLine(std::size_t at = 0, std::string_view insertion = "")
{
    std::string bytes;
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int byte = 0; byte < 256; ++byte) {
        // A line break among the bytes would split the line and restart the count of positions.
        // 254 values remain.
        if (byte != '\n' && byte != '\r') {
            bytes += static_cast<char>(byte);
        }
    }
    std::string line = bytes.substr(0, at);
    // Picks up at the index where the first part stopped, so no byte is lost or doubled; an index
    // above 254 would throw std::out_of_range. With 128 the first part ends at byte value 0x81,
    // not 0x7F, as two values were left out, and the insertion stands before 0x82. That is
    // position 129, counting from 1.
    line.append(insertion).append(bytes, at).append("\n");
    return line;
}

struct TransformRow {
    const char* name;
    std::vector<std::string> arguments;
    // A std::string and not a C string, since the UTF-16 rows hold zero bytes. Those rows give the
    // length explicitly, because a bare literal would be cut at its first zero.
    std::string input;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name when a test fails;
// without it the message would show the raw bytes of the struct.
void PrintTo(const TransformRow& row, std::ostream* out) { *out << row.name; }

class TransformTest : public testing::TestWithParam<TransformRow> {};

// Positions count characters from 1, and the insertion goes before the character at that position:
// 3 with "XY" turns "abcdef" into "abXYcdef". Anything below 1 acts as 1, and anything past the
// end puts the text at the end of the line, before its break. Empty lines stay empty.
TEST_P(TransformTest, WritesTransformedInput)
{
    const TransformRow& row = GetParam();
    const Outcome outcome = RunCli(row.arguments, row.input);
    EXPECT_EQ(outcome.status, kExitSuccess);
    EXPECT_EQ(outcome.output, row.expected);
    // Success is silent: a warning on the error stream would fail the row even if the output were
    // right.
    EXPECT_EQ(outcome.error, "");
}

// The window program's cases, given on the command line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Positions, TransformTest, testing::Values(
    TransformRow{"InsideWord", {"-p", "3", "-i", "XY"}, "abcdef\n", "abXYcdef\n"},
    TransformRow{"BeforeLastCharacter", {"-p", "6", "-i", "XY"}, "abcdef\n", "abcdeXYf\n"},
    TransformRow{"JustPastEnd", {"-p", "7", "-i", "XY"}, "abcdef\n", "abcdefXY\n"},
    TransformRow{"FarPastEnd", {"-p", "1000", "-i", "XY"}, "abcdef\nab\n", "abcdefXY\nabXY\n"},
    TransformRow{"One", {"-p", "1", "-i", "XY"}, "abc\n", "XYabc\n"},
    TransformRow{"Zero", {"-p", "0", "-i", "XY"}, "abc\n", "XYabc\n"},
    TransformRow{"Negative", {"-p", "-5", "-i", "XY"}, "abc\n", "XYabc\n"},
    TransformRow{"EmptyLinesUnchanged", {"-p", "2", "-i", "-"}, "ab\n\ncd\n\n", "a-b\n\nc-d\n\n"},
    TransformRow{"EmptyInput", {"-p", "2", "-i", "-"}, "", ""},
    TransformRow{"EmptyInsertion", {"-p", "2", "-i", ""}, "ab\ncd", "ab\ncd"},
    TransformRow{"HexDollar", {"-p", "$A", "-i", "|"}, "0123456789ab\n", "012345678|9ab\n"},
    TransformRow{"HexX", {"-p", "x3", "-i", "|"}, "abcd\n", "ab|cd\n"},
    TransformRow{"HexZeroX", {"-p", "0XA", "-i", "|"}, "0123456789ab\n", "012345678|9ab\n"},
    TransformRow{"SpacesBeforeNumber", {"-p", "   3", "-i", "|"}, "abcd\n", "ab|cd\n"},
    TransformRow{"PlusSign", {"-p", "+3", "-i", "|"}, "abcd\n", "ab|cd\n"},
    TransformRow{"SpacesSignAndHex", {"-p", "  -$1", "-i", "|"}, "abcd\n", "|abcd\n"},
    TransformRow{"Int32Max", {"-p", "2147483647", "-i", "|"}, "abcd\n", "abcd|\n"},
    TransformRow{"Int32Min", {"-p", "-2147483648", "-i", "|"}, "abcd\n", "|abcd\n"},
    TransformRow{"HexAllOnesIsMinusOne", {"-p", "$FFFFFFFF", "-i", "|"}, "abcd\n", "|abcd\n"},
    TransformRow{"Cyrillic", {"-p", "3", "-i", "ЖЖ"}, "Привет\nмир\n", "ПрЖЖивет\nмиЖЖр\n"},
    TransformRow{"CyrillicPastEnd", {"-p", "4", "-i", "ё"}, "мир\n", "мирё\n"}),
    RowName());
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(LineBreaks, TransformTest, testing::Values(
    TransformRow{"Lf", {"-p", "2", "-i", "|"}, "ab\ncd\n", "a|b\nc|d\n"},
    TransformRow{"CrLf", {"-p", "2", "-i", "|"}, "ab\r\ncd\r\n", "a|b\r\nc|d\r\n"},
    TransformRow{"Mixed", {"-p", "2", "-i", "|"}, "ab\ncd\r\nef\n", "a|b\nc|d\r\ne|f\n"},
    TransformRow{"NoFinalBreak", {"-p", "2", "-i", "|"}, "ab\r\ncd", "a|b\r\nc|d"},
    TransformRow{"EmptyCrLfLines", {"-p", "2", "-i", "|"}, "\r\n\r\nab\r\n", "\r\n\r\na|b\r\n"},
    TransformRow{"PastEndGoesBeforeCrLf", {"-p", "9", "-i", "|"}, "ab\r\n", "ab|\r\n"},
    TransformRow{"LoneCrCounts", {"-p", "3", "-i", "|"}, "a\rb\n", "a\r|b\n"}),
    RowName());
// clang-format on

// Ж is 0xC6 and ё 0xB8 in cp1251.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Encodings, TransformTest, testing::Values(
    TransformRow{"Cp1251", {"-e", "cp1251", "-p", "3", "-i", "Жё"},
                 "\xCF\xF0\xE8\xE2\xE5\xF2\r\n\xEC\xE8\xF0",
                 "\xCF\xF0\xC6\xB8\xE8\xE2\xE5\xF2\r\n\xEC\xE8\xC6\xB8\xF0"},
    TransformRow{"Cp1251KeepsEveryByte", {"--encoding=Windows-1251", "-p", "129", "-i", "Ж"},
                 AllBytesLine(), AllBytesLine(128, "\xC6")},
    TransformRow{"Cp1251BytesOfUtf8CountOne", {"-e", "cp1251", "-p", "2", "-i", "|"},
                 "Жa\n", "\xD0|\x96" "a\n"},
    TransformRow{"Utf8Named", {"--encoding", "UTF-8", "-p", "2", "-i", "|"}, "Жa\n", "Ж|a\n"},
    TransformRow{"BomKeptNotCounted", {"-p", "1", "-i", "|"}, "\xEF\xBB\xBFабв\n",
                 "\xEF\xBB\xBF|абв\n"},
    TransformRow{"InvalidBytesCountOne", {"-p", "3", "-i", "|"}, "\xFF\xC0" "ab\n",
                 "\xFF\xC0|ab\n"},
    TransformRow{"TruncatedSequenceCountsOne", {"-p", "2", "-i", "|"}, "\xD0" "a\xE2\x82\n",
                 "\xD0|a\xE2\x82\n"}),
    RowName());
// clang-format on

// UTF-16 as Notepad writes it: "При\r\nЖ" with a byte-order mark, in either byte order. A
// character is a code point, so a surrogate pair (U+1F600 as D83D DE00) counts one.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Utf16, TransformTest, testing::Values(
    TransformRow{"LittleEndianMark", {"-p", "2", "-i", "Ж"},
                 std::string("\xFF\xFE\x1F\x04\x40\x04\x38\x04\r\0\n\0\x16\x04", 14),
                 std::string("\xFF\xFE\x1F\x04\x16\x04\x40\x04\x38\x04\r\0\n\0"
                             "\x16\x04\x16\x04", 18)},
    TransformRow{"BigEndianMark", {"-p", "2", "-i", "Ж"},
                 std::string("\xFE\xFF\x04\x1F\x04\x40\x04\x38\0\r\0\n\x04\x16", 14),
                 std::string("\xFE\xFF\x04\x1F\x04\x16\x04\x40\x04\x38\0\r\0\n"
                             "\x04\x16\x04\x16", 18)},
    TransformRow{"ForcedWithoutMark", {"-e", "UTF-16LE", "-p", "2", "-i", "|"},
                 std::string("a\0b\0\n\0", 6), std::string("a\0|\0b\0\n\0", 8)},
    TransformRow{"ForcedBigEndianWithoutMark", {"-e", "utf16be", "-p", "9", "-i", "|"},
                 std::string("\0a\0\n", 4), std::string("\0a\0|\0\n", 6)},
    TransformRow{"SurrogatePairCountsOne", {"-p", "2", "-i", "|"},
                 std::string("\xFF\xFE\x3D\xD8\x00\xDE" "a\0", 8),
                 std::string("\xFF\xFE\x3D\xD8\x00\xDE|\0a\0", 10)},
    TransformRow{"LoneSurrogatesPassThrough", {"-p", "1", "-i", "|"},
                 std::string("\xFF\xFE\x00\xDC" "a\0\x3D\xD8\n\0\x3D\xD8", 12),
                 std::string("\xFF\xFE|\0\x00\xDC" "a\0\x3D\xD8\n\0|\0\x3D\xD8", 16)},
    TransformRow{"OddLastByteKept", {"-p", "9", "-i", "|"},
                 std::string("\xFF\xFE" "a\0\x7F", 5), std::string("\xFF\xFE" "a\0|\0\x7F", 7)},
    TransformRow{"MarkOnlyIsEmptyText", {"-p", "1", "-i", "|"}, "\xFF\xFE", "\xFF\xFE"},
    TransformRow{"Cp1251HasNoMarks", {"-e", "cp1251", "-p", "2", "-i", "|"}, "\xFF\xFE\n",
                 "\xFF|\xFE\n"}),
    RowName());
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(OptionForms, TransformTest, testing::Values(
    TransformRow{"LongWithEquals", {"--position=2", "--insert=|"}, "ab\n", "a|b\n"},
    TransformRow{"LongSeparate", {"--position", "2", "--insert", "|"}, "ab\n", "a|b\n"},
    TransformRow{"ShortAttached", {"-p2", "-i|"}, "ab\n", "a|b\n"},
    TransformRow{"DashIsStandardInput", {"-p", "2", "-i", "|", "-"}, "ab\n", "a|b\n"},
    TransformRow{"OutputDashIsStandardOutput", {"-p", "2", "-i", "|", "-o", "-"}, "ab\n",
                 "a|b\n"},
    TransformRow{"LastRepeatWins", {"-p", "9", "-i", "X", "-p", "2", "-i", "|"}, "ab\n",
                 "a|b\n"},
    TransformRow{"ValuesLookingLikeOptions", {"-p", "-2", "-i", "--x"}, "ab\n", "--xab\n"}),
    RowName());
// clang-format on

struct BadPositionRow {
    const char* name;
    // Given to -p and expected back in the message unchanged, so a row may hold only text that is
    // shown as it is. Text with control characters or broken UTF-8 belongs in
    // BadPositionIsEscaped.
    std::string positionText;
};

void PrintTo(const BadPositionRow& row, std::ostream* out) { *out << row.name; }

class BadPositionTest : public testing::TestWithParam<BadPositionRow> {};

// The message is the window program's, full stop included; nothing is read or written.
TEST_P(BadPositionTest, FailsBeforeReadingInput)
{
    const BadPositionRow& row = GetParam();
    const Outcome outcome = RunCli({"-p", row.positionText, "-i", "X"}, "abc\n");
    EXPECT_EQ(outcome.status, kExitUsageError);
    EXPECT_EQ(outcome.output, "");
    // Unlike the other usage errors, this one has no program name in front and no hint about
    // --help after it.
    EXPECT_EQ(outcome.error, "'" + row.positionText + "' is not a valid integer value.\n");
    EXPECT_FALSE(outcome.inputRead);
}

// A control character is shown in octal and a byte that is not UTF-8 in hexadecimal: ESC becomes
// \033, and 0xD0, a lead byte with nothing after it, becomes \xD0. The printable "[2J" between
// them stays. Sent raw, the sequence would clear a terminal.
TEST(ProgramTest, BadPositionIsEscaped)
{
    const Outcome outcome = RunCli({"-p", "\x1B[2J\xD0", "-i", "X"}, "abc\n");
    EXPECT_EQ(outcome.status, kExitUsageError);
    EXPECT_EQ(outcome.error, "'\\033[2J\\xD0' is not a valid integer value.\n");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, BadPositionTest, testing::Values(
    BadPositionRow{"Word", "abc"},
    BadPositionRow{"Cyrillic", "три"},
    BadPositionRow{"Empty", ""},
    BadPositionRow{"OnlySpaces", "  "},
    BadPositionRow{"TrailingSpace", "3 "},
    BadPositionRow{"Fraction", "1.5"},
    BadPositionRow{"Exponent", "1e3"},
    BadPositionRow{"TwoSigns", "--5"},
    BadPositionRow{"PrefixWithoutDigits", "0x"},
    BadPositionRow{"AboveInt32", "2147483648"},
    BadPositionRow{"BelowInt32", "-2147483649"},
    BadPositionRow{"HexAbove32Bits", "$100000000"}),
    RowName());
// clang-format on

struct UsageRow {
    const char* name;
    std::vector<std::string> arguments;
    // Only the middle of the message; the test adds the program's name before it and the --help
    // hint after it.
    std::string message;
};

void PrintTo(const UsageRow& row, std::ostream* out) { *out << row.name; }

class UsageErrorTest : public testing::TestWithParam<UsageRow> {};

// The rows also fix which fault is reported first. With "-p zz" and no -i the message is about the
// missing -i, so the presence of both options is checked before the position is parsed; with
// neither given, -p is named.
TEST_P(UsageErrorTest, SaysWhatIsWrong)
{
    const UsageRow& row = GetParam();
    const Outcome outcome = RunCli(row.arguments, "abc\n");
    EXPECT_EQ(outcome.status, kExitUsageError);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.error, "morvelin-cli: " + row.message +
                                 "\nTry 'morvelin-cli --help' for more information.\n");
    // The run was given input, so this shows that a faulty command line is rejected before
    // anything is consumed from a pipe.
    EXPECT_FALSE(outcome.inputRead);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(CommandLines, UsageErrorTest, testing::Values(
    UsageRow{"NoArguments", {}, "missing -p POSITION"},
    UsageRow{"MissingPosition", {"-i", "X"}, "missing -p POSITION"},
    UsageRow{"MissingInsertion", {"-p", "zz"}, "missing -i TEXT"},
    UsageRow{"UnknownLongOption", {"-p", "1", "-i", "X", "--frobnicate"},
             "unknown option '--frobnicate'"},
    UsageRow{"UnknownShortOption", {"-p", "1", "-z", "-i", "X"}, "unknown option '-z'"},
    UsageRow{"CyrillicOptionWhole", {"-p", "1", "-ж", "-i", "X"}, "unknown option '-ж'"},
    UsageRow{"ControlCharacterEscaped", {"-p", "1", "-i", "X", "-\x1B"},
             "unknown option '-\\033'"},
    UsageRow{"InvalidByteEscaped", {"-p", "1", "-i", "X", "--a\xD0\x7F"},
             "unknown option '--a\\xD0\\177'"},
    UsageRow{"C1ControlEscaped", {"-p", "1", "-e", "\xC2\x9B" "31m", "-i", "X"},
             "unknown encoding '\\xC2\\x9B31m' (use utf-8, cp1251, utf-16le or utf-16be)"},
    UsageRow{"Utf16CannotHoldInsertion", {"-e", "utf-16le", "-p", "1", "-i", "a\xFF"},
             "the insertion text cannot be written in UTF-16: it is not UTF-8"},
    UsageRow{"MissingValue", {"-i", "X", "-p"}, "option '-p' needs a value"},
    UsageRow{"MissingLongValue", {"-p", "1", "--insert"}, "option '--insert' needs a value"},
    UsageRow{"ValueForFlag", {"--help=yes"}, "option '--help' takes no value"},
    UsageRow{"UnknownEncoding", {"-p", "1", "-i", "X", "-e", "koi8-r"},
             "unknown encoding 'koi8-r' (use utf-8, cp1251, utf-16le or utf-16be)"},
    UsageRow{"Cp1251CannotHoldInsertion", {"-e", "cp1251", "-p", "1", "-i", "Ж中"},
             "the insertion text cannot be written in cp1251: '中' (U+4E2D) has no cp1251 code"},
    UsageRow{"Cp1251InsertionNotUtf8", {"-e", "cp1251", "-p", "1", "-i", "a\xFF"},
             "the insertion text cannot be written in cp1251: byte 0xFF is not UTF-8"}),
    RowName());
// clang-format on

TEST(ProgramTest, HelpAndVersionNeedNothingElse)
{
    for (const char* help : {"--help", "-h", "/?"}) {
        // The unknown option after the help flag would be an error by itself; here it must not
        // matter, nor must the lack of -p and -i.
        const Outcome outcome = RunCli({help, "--unknown"});
        EXPECT_EQ(outcome.status, kExitSuccess) << help;
        // Only the start of the usage line is fixed, so the rest of the help text can change
        // without touching this test.
        EXPECT_TRUE(outcome.output.starts_with("Usage: morvelin-cli -p POSITION -i TEXT")) << help;
        EXPECT_EQ(outcome.error, "");
    }
    const Outcome outcome = RunCli({"--version"});
    EXPECT_EQ(outcome.status, kExitSuccess);
    EXPECT_EQ(outcome.output, "morvelin-cli 1.0\n");
}

struct Loop {
    const char* name;
    // Handed to RunProgram unchanged; the expected results below do not depend on it.
    Overlap overlap;
};

void PrintTo(const Loop& loop, std::ostream* out) { *out << loop.name; }

// Files, in both ways the program runs.
class ProgramFilesTest : public testing::TestWithParam<Loop> {
protected:
    // Adds the overlap under test to RunCli. A test that calls RunProgram itself has to pass
    // GetParam().overlap, or it would check the same loop twice.
    [[nodiscard]] Outcome Run(const std::vector<std::string>& arguments,
                              std::string_view input = "", bool consoles = false) const
    {
        return RunCli(arguments, input, consoles, GetParam().overlap);
    }

    // GoogleTest builds a new fixture object for each test and parameter, so each run gets its own
    // TempDir object. The tests that compare Names() rely on finding only what they wrote
    // themselves.
    TempDir dir_;
};

INSTANTIATE_TEST_SUITE_P(Loops, ProgramFilesTest,
                         testing::Values(Loop{"Plain", kPlain}, Loop{"Overlapped", kOverlapped}),
                         RowName());

TEST_P(ProgramFilesTest, ReadsFilesAndStandardInputInOrder)
{
    // Neither this file nor the standard input "s1" ends its last line. A line break is added
    // after each of them because more input follows, so "a2" and "s1" do not run into the next
    // line. b.txt keeps its own CR LF.
    dir_.Write("a.txt", "a1\na2");
    dir_.Write("b.txt", "b1\r\n");
    const Outcome outcome =
        Run({"-p", "1", "-i", "> ", dir_.Path("a.txt"), "-", dir_.Path("b.txt")}, "s1");
    EXPECT_EQ(outcome.status, kExitSuccess);
    EXPECT_EQ(outcome.output, "> a1\n> a2\n> s1\n> b1\r\n");
}

TEST_P(ProgramFilesTest, FileThatCannotBeReadIsNamed)
{
    dir_.MakeDirectory("folder");
    for (const std::string& name : {dir_.Path("missing.txt"), dir_.Path("folder")}) {
        const Outcome outcome = Run({"-p", "1", "-i", "X", name});
        EXPECT_EQ(outcome.status, kExitIoError);
        // Stops at "cannot " because the verb may differ between a file that is not there and a
        // folder; the name and the colon after it are checked separately, and the system's words
        // are left open.
        EXPECT_TRUE(outcome.error.starts_with("morvelin-cli: cannot ")) << outcome.error;
        EXPECT_NE(outcome.error.find("'" + name + "': "), std::string::npos) << outcome.error;
    }
#ifndef _WIN32
    // POSIX file names are byte strings, so a name may hold ESC, BEL and a stray 0xD0. The message
    // shows them escaped by the same rule as a bad position: octal for controls, hexadecimal for
    // invalid bytes.
    const Outcome outcome = Run({"-p", "1", "-i", "X", dir_.Path("\x1B]0;x\a\xD0.txt")});
    EXPECT_NE(outcome.error.find("\\033]0;x\\007\\xD0.txt': "), std::string::npos) << outcome.error;
#endif
}

// As -o says of one: the system's words where it has them.
TEST_P(ProgramFilesTest, FolderAsInputIsNamedAsOne)
{
    dir_.MakeDirectory("folder");
    const std::string folder = dir_.Path("folder");
    const Outcome outcome = Run({"-p", "1", "-i", "X", folder});
    EXPECT_EQ(outcome.status, kExitIoError);
#ifdef _WIN32
    EXPECT_EQ(outcome.error, "morvelin-cli: cannot open '" + folder + "': it is a directory\n");
#else
    EXPECT_EQ(outcome.error, "morvelin-cli: cannot open '" + folder + "': Is a directory\n");
#endif
}

TEST_P(ProgramFilesTest, StandardOutputGoesOnPastFilesThatFail)
{
    // The first file is larger than the inserter's buffers, so that a failure after it would
    // show if what it left buffered were lost.
    std::string big;
    while (big.size() < 600'000) {
        big += "line " + std::to_string(big.size()) + "\n";
    }
    dir_.Write("big.txt", big);
    dir_.Write("last.txt", "z");
    dir_.MakeDirectory("folder");
    const std::string missing = dir_.Path("missing.txt");
    const std::string folder = dir_.Path("folder");
    const Outcome outcome =
        Run({"-p", "1", "-i", "", dir_.Path("big.txt"), missing, folder, dir_.Path("last.txt")});
    EXPECT_EQ(outcome.status, kExitIoError);
    // The big file ends with a line break, so none is added, and the two inputs that fail leave no
    // trace in the output. "z" is last and stays without a break.
    EXPECT_EQ(outcome.output, big + "z");
    // Both failures are reported in one run, the first at the start of the error text and the
    // folder further on; the status is that of an I/O error although the last file went through.
    EXPECT_TRUE(outcome.error.starts_with("morvelin-cli: cannot open '" + missing + "': "))
        << outcome.error;
    EXPECT_NE(outcome.error.find("'" + folder + "': "), std::string::npos) << outcome.error;
}

// What was read of a file that fails in the middle is written as if the file ended there.
TEST_P(ProgramFilesTest, InputThatFailsMidwayEndsThere)
{
    dir_.Write("a.txt", "a\n");
    dir_.Write("b.txt", "b\n");
    FailingSource in("partial line\nhalf");
    StringSink out;
    StringSink err;
    const std::vector<std::string> arguments = {
        "-p", "1", "-i", "> ", dir_.Path("a.txt"), "-", dir_.Path("b.txt")};
    EXPECT_EQ(RunProgram(arguments, {in, out, err}, GetParam().overlap), kExitIoError);
    // "half" was cut off by the error, yet it is treated as a finished line: it gets the
    // insertion, and a line break because b.txt follows.
    EXPECT_EQ(out.text, "> a\n> partial line\n> half\n> b\n");
    EXPECT_EQ(err.text, "morvelin-cli: cannot read standard input: Input/output error\n");

    // A new source, as the first one has used up its text. The two sinks are shared with the run
    // above and still hold its text, so only the file is checked from here on.
    FailingSource again("partial");
    dir_.Write("out.txt", "old\n");
    const std::vector<std::string> toFile = {
        "-p", "1", "-i", "> ", "-o", dir_.Path("out.txt"), "-", dir_.Path("b.txt")};
    EXPECT_EQ(RunProgram(toFile, {again, out, err}, GetParam().overlap), kExitIoError);
    // With -o the same failure has the opposite result: nothing of the partial output is kept, and
    // the old file stays.
    EXPECT_EQ(dir_.Read("out.txt"), "old\n");
}

TEST_P(ProgramFilesTest, OutputThatCannotBeWrittenFailsBeforeReading)
{
    dir_.MakeDirectory("folder");
    // A folder cannot be replaced by a file, and an empty name names no file. The second is shown
    // as '' in the message.
    for (const std::string& name : {dir_.Path("folder"), std::string()}) {
        const Outcome outcome = Run({"-p", "1", "-i", "X", "-o", name}, "ab\n");
        EXPECT_EQ(outcome.status, kExitIoError);
        EXPECT_TRUE(outcome.error.starts_with("morvelin-cli: cannot write '" + name + "': "))
            << outcome.error;
        EXPECT_FALSE(outcome.inputRead);
    }
}

// Like cat, each file comes out in its own encoding. The line break added after a file that
// ends without one ends that file's line, so it is in that file's encoding.
TEST_P(ProgramFilesTest, EachFileInItsOwnEncoding)
{
    // Two things about this literal matter. It is split before "b", which would otherwise be read
    // as a further digit of \xFE, and the length 4 is given because the text contains a zero byte.
    const std::string utf16(
        "\xFF\xFE"
        "b\0",
        4);
    dir_.Write("utf8.txt", "a");
    dir_.Write("utf16.txt", utf16);
    const Outcome outcome = Run({"-p", "1", "-i", "Ж", dir_.Path("utf8.txt"),
                                 dir_.Path("utf16.txt"), dir_.Path("utf8.txt")});
    EXPECT_EQ(outcome.status, kExitSuccess) << outcome.error;
    // The insertion is converted for each file: two UTF-8 bytes in the first and last, 16 04 in
    // the UTF-16 one. The break added after "a" is one byte, while the one added after the UTF-16
    // "b" is 0A 00. The last file ends the output, so it gets none.
    EXPECT_EQ(outcome.output, "Жa\n" +
                                  std::string("\xFF\xFE\x16\x04"
                                              "b\0\n\0",
                                              8) +
                                  "Жa");
}

using namespace std::string_literals;

// A read error at an odd offset of a UTF-16 file leaves an odd last byte like any other.
TEST_P(ProgramFilesTest, OddByteBeforeReadErrorComesAfterAddedBreak)
{
    dir_.Write("b.txt", "b\n");
    const std::string utf16WithOddByte =
        "\xFF\xFE"
        "a\0X"s;
    // The source only views its text, which is why the string above has a name.
    FailingSource in(utf16WithOddByte);
    StringSink out;
    StringSink err;
    const std::vector<std::string> arguments = {"-p", "9", "-i", "|", "-", dir_.Path("b.txt")};
    EXPECT_EQ(RunProgram(arguments, {in, out, err}, GetParam().overlap), kExitIoError);
    // Position 9 is past the end, so "|" follows "a", then comes the added two-byte break, and
    // only then the odd "X". Written before the break, "X" would shift the pairs and the break
    // would no longer read as one.
    EXPECT_EQ(out.text,
              "\xFF\xFE"
              "a\0|\0\n\0X"
              "b|\n"s);
    EXPECT_EQ(err.text, "morvelin-cli: cannot read standard input: Input/output error\n");
}

TEST_P(ProgramFilesTest, Utf16FileNeedsUtf8Insertion)
{
    dir_.Write("utf16.txt", std::string("\xFF\xFE"
                                        "b\0",
                                        4));
    dir_.Write("utf8.txt", "a\n");
    const std::string name = dir_.Path("utf16.txt");
    // 0xFF cannot be converted to UTF-16, but the UTF-8 file takes it byte for byte. Here the need
    // to convert shows only from the file's mark, so that one input fails with an I/O status and
    // the next is still written. With -e utf-16le the same kind of text is a usage error before
    // any reading.
    const Outcome outcome = Run({"-p", "1", "-i", "\xFF", name, dir_.Path("utf8.txt")});
    EXPECT_EQ(outcome.status, kExitIoError);
    EXPECT_EQ(outcome.output,
              "\xFF"
              "a\n");
    EXPECT_EQ(outcome.error, "morvelin-cli: cannot insert into '" + name +
                                 "': it is UTF-16, and the insertion text is not UTF-8\n");
}

// A console takes and gives text: what is shown there is UTF-8 whatever the files are in, and
// what is typed is text, in cp1251 mode converted to it.
TEST_P(ProgramFilesTest, ConsoleGetsText)
{
    dir_.Write("utf16.txt", std::string("\xFF\xFE\x1F\x04\n\0", 6));
    dir_.Write("cp1251.txt", "\xCF\n");
    const Outcome utf16 = Run({"-p", "2", "-i", "ж", dir_.Path("utf16.txt")}, "", true);
    // The UTF-16 mark is converted along with the text, so FF FE arrives as EF BB BF.
    EXPECT_EQ(utf16.output, "\xEF\xBB\xBFПж\n");
    const Outcome cp1251 =
        Run({"-e", "cp1251", "-p", "2", "-i", "ж", dir_.Path("cp1251.txt"), "-"}, "Я中\n", true);
    // The byte 0xCF from the file is shown as "П". The typed "中" has no cp1251 code and becomes
    // "?", still counting as one character after "Я" and the insertion.
    EXPECT_EQ(cp1251.output, "Пж\nЯж?\n");
    const Outcome typedToFile =
        Run({"-e", "cp1251", "-p", "2", "-i", "ж", "-o", dir_.Path("out.txt")}, "Яя\n", true);
    EXPECT_EQ(typedToFile.status, kExitSuccess);
    // The output file is no console, so it gets cp1251 bytes: "Я" is DF, the inserted "ж" E6 and
    // "я" FF.
    EXPECT_EQ(dir_.Read("out.txt"), "\xDF\xE6\xFF\n");
}

TEST_P(ProgramFilesTest, OutputFileIsReplacedWhole)
{
    dir_.Write("in.txt", "ab\ncd\n");
    // Longer than the 8 bytes that replace it, so writing over the old content without cutting the
    // file would leave a tail behind.
    dir_.Write("out.txt", "old content that is longer\n");
    const Outcome outcome =
        Run({"-p", "2", "-i", "|", "-o", dir_.Path("out.txt"), dir_.Path("in.txt")});
    EXPECT_EQ(outcome.status, kExitSuccess);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(dir_.Read("out.txt"), "a|b\nc|d\n");
    EXPECT_EQ(dir_.Names(), (std::set<std::string>{"in.txt", "out.txt"}));
}

TEST_P(ProgramFilesTest, FailureLeavesOldOutputAndNoTemporaryFile)
{
    dir_.Write("in.txt", "ab\n");
    dir_.Write("out.txt", "old\n");
    // in.txt is good and comes first, so new content has been produced by the time missing.txt
    // fails; it must be dropped together with any file that held it.
    const Outcome outcome = Run({"-p", "2", "-i", "|", "-o", dir_.Path("out.txt"),
                                 dir_.Path("in.txt"), dir_.Path("missing.txt")});
    EXPECT_EQ(outcome.status, kExitIoError);
    EXPECT_EQ(dir_.Read("out.txt"), "old\n");
    EXPECT_EQ(dir_.Names(), (std::set<std::string>{"in.txt", "out.txt"}));
}

TEST_P(ProgramFilesTest, BadPositionCreatesNoOutput)
{
    const Outcome outcome = Run({"-p", "x", "-i", "|", "-o", dir_.Path("out.txt")}, "ab\n");
    EXPECT_EQ(outcome.status, kExitUsageError);
    // Not even an empty or temporary file may appear: the position is checked before the output is
    // prepared.
    EXPECT_TRUE(dir_.Names().empty());
}

TEST_P(ProgramFilesTest, OutputIntoMissingDirectoryIsNamed)
{
    const std::string name = dir_.Path("no such folder/out.txt");
    const Outcome outcome = Run({"-p", "2", "-i", "|", "-o", name}, "ab\n");
    EXPECT_EQ(outcome.status, kExitIoError);
    // The message quotes the name given to -o and says "create", where an existing folder as the
    // target gets "write".
    EXPECT_TRUE(outcome.error.starts_with("morvelin-cli: cannot create '" + name + "': "))
        << outcome.error;
}

TEST_P(ProgramFilesTest, OutputMayReplaceItsInput)
{
    dir_.Write("list.txt", "ab\n");
    const std::string name = dir_.Path("list.txt");
    // Works only if the input has been read before its name is given to the new content; opening
    // the target for writing at once would empty the list first.
    EXPECT_EQ(Run({"-p", "2", "-i", "|", "-o", name, name}).status, kExitSuccess);
    EXPECT_EQ(dir_.Read("list.txt"), "a|b\n");
}

TEST_P(ProgramFilesTest, CyrillicFileNames)
{
    dir_.Write("список.txt", "ab\n");
    // Both names are UTF-8 in the arguments, one for reading and one for creating, and each must
    // reach the file system as the same characters.
    const Outcome outcome =
        Run({"-p", "2", "-i", "|", "-o", dir_.Path("итог.txt"), dir_.Path("список.txt")});
    EXPECT_EQ(outcome.status, kExitSuccess) << outcome.error;
    EXPECT_EQ(dir_.Read("итог.txt"), "a|b\n");
}

#ifndef _WIN32
TEST_P(ProgramFilesTest, ReplacedFileKeepsItsMode)
{
    dir_.Write("out.txt", "old\n");
    const std::string name = dir_.Path("out.txt");
    // 0640 differs from the 0644 that a new file gets under the common umask 022, so a replacement
    // that does not copy the old mode would show.
    ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
    EXPECT_EQ(Run({"-p", "2", "-i", "|", "-o", name}, "ab\n").status, kExitSuccess);
    struct stat status {};
    ASSERT_EQ(::stat(name.c_str(), &status), 0);
    // st_mode also holds the file type; the mask leaves the permission bits with setuid, setgid
    // and sticky, so an extra special bit would fail too.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}
#endif

}  // namespace

}  // namespace cli
