#include <windows.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/wide_text.h"
#include "cli/program.h"
#include "cli/windows/console.h"
#include "tests/cli/temp_dir.h"
#include "tests/string_streams.h"
#include "tests/table_rows.h"

namespace cli {

using tests::RowName;
using tests::StringSink;
using tests::TempDir;

namespace {

// The console's own calls stood in for, at the seam the console classes take them through: what
// Wine cannot do on a console (cut a write where the test says, or end a read with Ctrl+C) is
// what the system documents for its calls.

// Stands in for WriteConsoleW: keeps the text of each call.
struct RecordingConsole {
    std::vector<std::wstring> calls;

    [[nodiscard]] WriteConsoleCall Call()
    {
        return [this](HANDLE, const wchar_t* text, DWORD size, DWORD* written) {
            calls.emplace_back(text, size);
            *written = size;
            return TRUE;
        };
    }
};

[[nodiscard]] bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Text longer than one console call takes, with a character of two UTF-16 units at each place
// around the cut: each call ends on a whole character, and all of the text arrives.
TEST(ConsoleSinkTest, NeverSplitsASurrogatePairBetweenCalls)
{
    for (const std::size_t before : {16382u, 16383u, 16384u, 40000u}) {
        std::string text(before, 'a');
        text += "😀b";
        RecordingConsole console;
        ConsoleSink sink(nullptr, "standard output", console.Call());
        sink.Write(text);
        std::wstring shown;
        for (const std::wstring& call : console.calls) {
            ASSERT_FALSE(call.empty());
            EXPECT_FALSE(IsHighSurrogate(call.back())) << before << " characters before";
            shown += call;
        }
        EXPECT_EQ(shown, base::ToWide(text)) << before << " characters before";
    }
}

// One read of the console as ReadConsoleW ends it: whether it succeeds, what was typed, and the
// error it leaves (none: whatever was there before the call).
struct ConsoleRead {
    BOOL succeeds;
    std::wstring typed;
    std::optional<DWORD> error;
};

// Stands in for ReadConsoleW, one read after the other.
[[nodiscard]] ReadConsoleCall Typing(std::vector<ConsoleRead> reads)
{
    return [reads = std::move(reads), next = std::size_t{0}](HANDLE, wchar_t* text, DWORD size,
                                                             DWORD* read) mutable {
        const ConsoleRead& each = reads.at(next++);
        const std::size_t count = std::min<std::size_t>(each.typed.size(), size);
        std::copy_n(each.typed.data(), count, text);
        *read = static_cast<DWORD>(count);
        if (each.error) {
            SetLastError(*each.error);
        }
        return each.succeeds;
    };
}

struct ReadRow {
    const char* name;
    std::vector<ConsoleRead> reads;
    std::string text;
    std::string failure;
};

void PrintTo(const ReadRow& row, std::ostream* out) { *out << row.name; }

class ConsoleSourceTest : public testing::TestWithParam<ReadRow> {};

TEST_P(ConsoleSourceTest, ReadsTypedText)
{
    const ReadRow& row = GetParam();
    ConsoleSource source(nullptr, Typing(row.reads));
    std::string text;
    std::string failure;
    // An error of an earlier call, which an end of input must not be taken for.
    SetLastError(ERROR_OPERATION_ABORTED);
    try {
        char buffer[64];
        while (const std::size_t read = source.Read(buffer)) {
            text.append(buffer, read);
        }
    } catch (const IoError& e) {
        failure = e.Message();
    }
    EXPECT_EQ(text, row.text);
    EXPECT_EQ(failure, row.failure);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Reads, ConsoleSourceTest, testing::Values(
    // Ctrl+C while a line is typed: the read succeeds with nothing, the error says it was
    // aborted (ReadConsoleW's documentation). No end of the input.
    ReadRow{"CtrlC", {{TRUE, L"пр\r\n", {}}, {TRUE, L"", ERROR_OPERATION_ABORTED}}, "пр\r\n",
            "cannot read standard input: interrupted"},
    // Nothing read and no error from this call: the end of the input, as ever.
    ReadRow{"NothingWithoutError", {{TRUE, L"", {}}}, "", ""}),
    RowName());
// clang-format on

// Ctrl+C while the list for -o is typed: the file is not replaced with what was typed so far,
// whether or not the console's handler has ended the program by then.
TEST(ConsoleInputTest, CtrlCLeavesTheOutputFile)
{
    const TempDir dir;
    dir.Write("out.txt", "old\n");
    ConsoleSource typed(nullptr,
                        Typing({{TRUE, L"ab\r\n", {}}, {TRUE, L"", ERROR_OPERATION_ABORTED}}));
    StringSink output;
    StringSink error;
    const std::vector<std::string> arguments = {"-p", "2", "-i", "|", "-o", dir.Path("out.txt")};
    const int status = RunProgram(arguments, {typed, output, error, true, false});
    EXPECT_EQ(status, kExitIoError);
    EXPECT_EQ(error.text, "morvelin-cli: cannot read standard input: interrupted\n");
    EXPECT_EQ(dir.Read("out.txt"), "old\n");
    EXPECT_EQ(dir.Names(), std::set<std::string>{"out.txt"});
}

}  // namespace

}  // namespace cli
