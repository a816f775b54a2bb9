#include <windows.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/gui/program_driver.h"
#include "tests/table_rows.h"

// A failure while the windows are made at start-up, before the message loop runs, seen through
// a probe that runs the program's main routine with a form that fails.
namespace {

using namespace tests::driver;
using tests::RowName;

struct FailureRow {
    const char* name;
    const wchar_t* argument;
    const wchar_t* exceptionClass;
    // The message line, or its start when the rest is the system's wording.
    const wchar_t* message;
    bool messageIsPrefix;

    friend void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.name; }
};

class ApplicationError : public testing::TestWithParam<FailureRow> {};

TEST_P(ApplicationError, ShowsTheLastResortBoxAndEndsWithExitCodeOne)
{
    const FailureRow& row = GetParam();
    Program probe({.executable = FailingStartProbePath(),
                   .waitForMainWindow = false,
                   .arguments = row.argument});
    HWND box = probe.WaitForMessageBox(L"Application Error");
    ASSERT_NE(box, nullptr);

    // "Exception <class> in module <exe> at <address>.\n<message>."
    const std::wstring text = Program::MessageBoxText(box);
    const std::wstring head = std::wstring(L"Exception ") + row.exceptionClass +
                              L" in module failing_start_probe.exe at ";
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    constexpr std::size_t kDigits = sizeof(std::uintptr_t) * 2;
    const std::wstring digits = text.substr(head.size(), kDigits);
    ASSERT_EQ(digits.find_first_not_of(L"0123456789ABCDEF"), std::wstring::npos) << text;
    const auto address = static_cast<std::uintptr_t>(std::stoull(digits, nullptr, 16));
    const auto [imageStart, imageEnd] = probe.ImageRange();
    EXPECT_GE(address, imageStart) << text;
    EXPECT_LT(address, imageEnd) << text;
    const std::wstring message = text.substr(head.size() + kDigits);
    if (row.messageIsPrefix) {
        const std::wstring start = std::wstring(L".\n") + row.message;
        EXPECT_EQ(message.substr(0, start.size()), start) << text;
        EXPECT_GT(message.size(), start.size() + 1) << text;
        EXPECT_EQ(message.back(), L'.') << text;
        EXPECT_NE(message.substr(message.size() - 2), L"..") << text;
    } else {
        EXPECT_EQ(message, std::wstring(L".\n") + row.message) << text;
    }

    EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
    const std::vector<HWND> buttons = Program::MessageBoxButtons(box);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(GetDlgCtrlID(buttons.front()), IDOK);
    EXPECT_TRUE(Program::MessageBoxShowsIcon(box, IDI_ERROR));

    Program::PressOk(box);
    EXPECT_EQ(probe.WaitForExit(), std::optional<DWORD>(1));
}

INSTANTIATE_TEST_SUITE_P(
    Shell, ApplicationError,
    testing::Values(
        // The system refuses to make a control: its own error, in its own words.
        FailureRow{"MainWindowFailsWithEOSError", L"main", L"EOSError", L"CreateWindowEx: ", true},
        FailureRow{"SecondWindowFailsWithRuntimeError", L"second", L"runtime_error",
                   L"Нет ресурсов.", false}),
    RowName());

}  // namespace
