#include <windows.h>

#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/gui/program_driver.h"
#include "tests/table_rows.h"

// The program as a whole: its title, how it starts, minimises, ends, and lives beside a copy.
namespace {

using namespace tests::driver;
using tests::RowName;

struct TitleRow {
    const char* name;
    const wchar_t* fileName;
    const wchar_t* title;

    friend void PrintTo(const TitleRow& row, std::ostream* os) { *os << row.name; }
};

class Title : public testing::TestWithParam<TitleRow> {};

TEST_P(Title, ComesFromTheFileName)
{
    const TitleRow& row = GetParam();
    ProgramCopy copy(row.fileName);
    Program program({.executable = copy.Path()});
    EXPECT_EQ(WindowText(program.ApplicationWindow()), row.title);
    EXPECT_EQ(WindowText(program.MainForm()), L"Морвелин");

    // The error box carries the title too.
    program.SetText(Edit1, L"x");
    program.SetText(Memo1, L"a");
    program.PostClick(Button1);
    EXPECT_NE(program.WaitForMessageBox(row.title), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Shell, Title,
                         testing::Values(TitleRow{"Plain", L"Tool.exe", L"Tool"},
                                         TitleRow{"UpperCase", L"TOOL.EXE", L"Tool"},
                                         TitleRow{"CutAtTheFirstDot", L"my.tool.exe", L"my"},
                                         TitleRow{"Cyrillic", L"Морвелин.exe", L"Морвелин"},
                                         TitleRow{"CyrillicUpperCase", L"МОРВЕЛИН.EXE",
                                                  L"Морвелин"}),
                         RowName());

struct ShowStateRow {
    const char* name;
    std::optional<WORD> showState;
    bool maximized;

    friend void PrintTo(const ShowStateRow& row, std::ostream* os) { *os << row.name; }
};

class StartUpShowState : public testing::TestWithParam<ShowStateRow> {};

TEST_P(StartUpShowState, ShowsTheMainWindowNormalOrMaximised)
{
    const ShowStateRow& row = GetParam();
    Program program({.showState = row.showState});
    HWND main = program.MainForm();
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(main) != FALSE; }));
    EXPECT_EQ(IsZoomed(main) != FALSE, row.maximized);
    EXPECT_FALSE(IsIconic(main));
    EXPECT_FALSE(IsIconic(program.ApplicationWindow()));
    EXPECT_TRUE(WaitFor([&] { return program.ActiveWindow() == main; }));
}

// Only SW_SHOWMINNOACTIVE starts minimised (see below); every other state but SW_SHOWMAXIMIZED
// starts normal, the minimising ones included.
INSTANTIATE_TEST_SUITE_P(
    Shell, StartUpShowState,
    testing::Values(ShowStateRow{"NotGiven", std::nullopt, false},
                    ShowStateRow{"Hide", WORD{SW_HIDE}, false},
                    ShowStateRow{"ShowNormal", WORD{SW_SHOWNORMAL}, false},
                    ShowStateRow{"ShowMinimized", WORD{SW_SHOWMINIMIZED}, false},
                    ShowStateRow{"Minimize", WORD{SW_MINIMIZE}, false},
                    ShowStateRow{"ShowMaximized", WORD{SW_SHOWMAXIMIZED}, true}),
    RowName());

TEST(Shell, StartedMinimisedShowsOnlyTheApplicationButtonUntilRestored)
{
    Program program({.showState = WORD{SW_SHOWMINNOACTIVE}});
    HWND application = program.ApplicationWindow();
    HWND main = program.MainForm();
    ASSERT_TRUE(WaitFor([&] { return IsIconic(application) != FALSE; }));
    EXPECT_TRUE(IsWindowVisible(application));
    EXPECT_FALSE(IsWindowVisible(main));
    EXPECT_FALSE(IsWindowVisible(program.AboutForm()));

    program.PostSysCommand(application, SC_RESTORE);
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(main) != FALSE; }));
    EXPECT_FALSE(IsIconic(application));
    EXPECT_FALSE(IsIconic(main));
    EXPECT_FALSE(IsZoomed(main));
    EXPECT_FALSE(IsWindowVisible(program.AboutForm()));
}

TEST(Shell, MinimisingTheMainWindowHidesEveryWindowUntilRestored)
{
    Program program;
    HWND application = program.ApplicationWindow();
    HWND main = program.MainForm();
    HWND about = program.AboutForm();
    program.Click(Button4);
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(about) != FALSE; }));

    program.PostSysCommand(main, SC_MINIMIZE);
    EXPECT_TRUE(WaitFor([&] {
        return IsIconic(application) && !IsWindowVisible(main) && !IsWindowVisible(about);
    }));

    program.PostSysCommand(application, SC_RESTORE);
    EXPECT_TRUE(WaitFor(
        [&] { return !IsIconic(application) && IsWindowVisible(main) && IsWindowVisible(about); }));
    EXPECT_FALSE(IsIconic(main));
    EXPECT_FALSE(IsZoomed(main));
    EXPECT_EQ(WindowRectOf(main).left, 497);
    EXPECT_EQ(WindowRectOf(main).top, 237);
}

struct CloseRow {
    const char* name;
    bool aboutOpen;

    friend void PrintTo(const CloseRow& row, std::ostream* os) { *os << row.name; }
};

class ClosingTheMainWindow : public testing::TestWithParam<CloseRow> {};

TEST_P(ClosingTheMainWindow, EndsTheProgramWithExitCodeZero)
{
    Program program;
    if (GetParam().aboutOpen) {
        program.Click(Button4);
        ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(program.AboutForm()) != FALSE; }));
    }
    program.Close();
    EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(0));
}

INSTANTIATE_TEST_SUITE_P(Shell, ClosingTheMainWindow,
                         testing::Values(CloseRow{"Alone", false},
                                         CloseRow{"WithTheAboutWindowOpen", true}),
                         RowName());

TEST(Shell, EndOfTheSessionEndsTheProgram)
{
    Program program;
    // Idle, with the focus on a button: no caret blinks, no message comes by itself.
    program.Click(Button3);
    // As Windows does at log-off: the question, then the end, to every top-level window.
    for (HWND window : program.TopLevelWindows()) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, static_cast<LPARAM>(ENDSESSION_LOGOFF),
                            SMTO_ABORTIFHUNG, 5000, &result);
    }
    for (HWND window : program.TopLevelWindows()) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, static_cast<LPARAM>(ENDSESSION_LOGOFF),
                            SMTO_ABORTIFHUNG, 5000, &result);
    }
    EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(0));
}

TEST(Shell, TwoCopiesRunSideBySide)
{
    Program first;
    Program second;
    ASSERT_NE(first.MainForm(), second.MainForm());
    first.SetText(Edit1, L"1");
    first.SetText(Edit2, L"1-");
    first.SetText(Memo1, L"a");
    second.SetText(Edit1, L"2");
    second.SetText(Edit2, L"-2");
    second.SetText(Memo1, L"bc");
    first.Click(Button1);
    second.Click(Button1);
    EXPECT_EQ(first.Text(Memo2), L"1-a\r\n");
    EXPECT_EQ(second.Text(Memo2), L"b-2c\r\n");

    first.Close();
    EXPECT_EQ(first.WaitForExit(), std::optional<DWORD>(0));
    ASSERT_TRUE(second.Running());
    EXPECT_TRUE(IsWindowVisible(second.MainForm()));
    second.Click(Button3);
    EXPECT_EQ(second.Status(), L"Форма очищена");
}

}  // namespace
