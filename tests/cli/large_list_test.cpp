#include <windows.h>

#include <psapi.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "base/system_error.h"
#include "base/wide_text.h"
#include "tests/cli/child_process.h"
#include "tests/cli/temp_dir.h"

namespace cli {

using tests::CommandLineOf;
using tests::TempDir;

// The 32-bit program with a list of hundreds of megabytes, a fifth of the 2 GB a 32-bit process
// has by default: the list streams through it, so it comes out whole, and the program's memory
// near its end is what it was after the first megabytes.

namespace {

constexpr const char* kProgram = MORVELIN_CLI_PATH;

// The list repeats these lines; "ЖЖ" inserted at position 3 makes the second string of them.
constexpr std::string_view kLines = "Привет\r\nмир\n\nabc\n";
constexpr std::string_view kTransformed = "ПрЖЖивет\r\nмиЖЖр\n\nabЖЖc\n";
constexpr std::size_t kRepeatsPerWrite = 1 << 15;
constexpr std::size_t kWrites = 480;  // 480 writes of 832 KiB: 390 MiB of input

// Where memory is measured: once the program is warm, and once nearly all of the list is
// through (while its input is still open, so that the process still runs).
constexpr std::uint64_t kWarmOutput = std::uint64_t{16} << 20;
constexpr std::uint64_t kLastUnflushedOutput = std::uint64_t{2} << 20;
// What the two may differ by: far less than the list, far more than the program's two buffers.
constexpr std::size_t kAllowedGrowth = std::size_t{8} << 20;

[[nodiscard]] std::string Repeated(std::string_view text, std::size_t times)
{
    std::string result;
    result.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

// The most memory the process has held at once so far, as the system counts its working set.
[[nodiscard]] std::size_t PeakMemory(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) {
        ADD_FAILURE() << "GetProcessMemoryInfo: " << base::SystemErrorText(GetLastError());
    }
    return counters.PeakWorkingSetSize;
}

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Close(); }

    [[nodiscard]] HANDLE Get() const noexcept { return handle_; }
    [[nodiscard]] HANDLE* Out() noexcept { return &handle_; }
    void Close()
    {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

TEST(LargeListTest, StreamsThroughInMemoryThatDoesNotGrow)
{
    const TempDir dir;
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle inputRead;
    Handle inputWrite;
    Handle outputRead;
    Handle outputWrite;
    ASSERT_TRUE(CreatePipe(inputRead.Out(), inputWrite.Out(), &inherited, 0));
    ASSERT_TRUE(CreatePipe(outputRead.Out(), outputWrite.Out(), &inherited, 0));
    SetHandleInformation(inputWrite.Get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outputRead.Get(), HANDLE_FLAG_INHERIT, 0);
    Handle error(CreateFileW(base::ToWide(dir.Path("stderr")).c_str(), GENERIC_WRITE, 0, &inherited,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(error.Get(), INVALID_HANDLE_VALUE);

    std::wstring commandLine = CommandLineOf(kProgram, {"-p", "3", "-i", "ЖЖ"});
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inputRead.Get();
    startup.hStdOutput = outputWrite.Get();
    startup.hStdError = error.Get();
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               nullptr, &startup, &started))
        << base::SystemErrorText(GetLastError());
    const Handle process(started.hProcess);
    const Handle thread(started.hThread);
    inputRead.Close();
    outputWrite.Close();
    error.Close();

    // The input stays open until the late measure, or for a minute when the output falls short
    // of it (the program then ends, and the checks tell how).
    const Handle measured(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const std::string block = Repeated(kLines, kRepeatsPerWrite);
    std::thread writer([&] {
        for (std::size_t i = 0; i < kWrites; ++i) {
            DWORD written = 0;
            if (!WriteFile(inputWrite.Get(), block.data(), static_cast<DWORD>(block.size()),
                           &written, nullptr) ||
                written != block.size()) {
                break;  // the program has ended early; what it wrote tells why
            }
        }
        WaitForSingleObject(measured.Get(), 60000);
        inputWrite.Close();
    });

    // The output is checked as it comes, against the transformed lines over and over.
    const std::uint64_t expectedSize =
        std::uint64_t{kTransformed.size()} * kRepeatsPerWrite * kWrites;
    const std::string expected = Repeated(kTransformed, kRepeatsPerWrite + 1);
    std::string buffer(block.size(), '\0');
    std::uint64_t received = 0;
    std::uint64_t firstDifference = UINT64_MAX;
    std::size_t warmMemory = 0;
    std::size_t lateMemory = 0;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(outputRead.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read,
                      nullptr) ||
            read == 0) {
            break;
        }
        const std::size_t phase = static_cast<std::size_t>(received % kTransformed.size());
        if (firstDifference == UINT64_MAX && std::string_view(buffer.data(), read) !=
                                                 std::string_view(expected).substr(phase, read)) {
            firstDifference = received;
        }
        received += read;
        if (warmMemory == 0 && received >= kWarmOutput) {
            warmMemory = PeakMemory(process.Get());
        }
        if (lateMemory == 0 && received + kLastUnflushedOutput >= expectedSize) {
            lateMemory = PeakMemory(process.Get());
            SetEvent(measured.Get());
        }
    }
    writer.join();
    WaitForSingleObject(process.Get(), INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.Get(), &status);

    EXPECT_EQ(status, 0u);
    EXPECT_EQ(dir.Read("stderr"), "");
    EXPECT_EQ(received, expectedSize);
    EXPECT_EQ(firstDifference, UINT64_MAX) << "the output differs from byte " << firstDifference;
    ASSERT_NE(warmMemory, 0u);
    ASSERT_NE(lateMemory, 0u);
    EXPECT_LT(lateMemory, warmMemory + kAllowedGrowth)
        << "peak memory " << (warmMemory >> 10) << " KiB after 16 MiB of output, "
        << (lateMemory >> 10) << " KiB near the end of " << (expectedSize >> 20) << " MiB";
}

}  // namespace

}  // namespace cli
