#include <windows.h>

#include <chrono>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/gui/program_driver.h"
#include "tests/table_rows.h"

namespace {

using namespace tests::driver;
using tests::RowName;

const std::wstring kProcessed = L"Информация обработана";
const std::wstring kCopied = L"Информация скопирована в буфер";
const std::wstring kCleared = L"Форма очищена";
// The error box's caption: the application title of Morvelin.exe.
const std::wstring kTitle = L"Morvelin";

struct ProcessRow {
    const char* name;
    const wchar_t* position;
    const wchar_t* insertion;
    const wchar_t* input;
    const wchar_t* output;

    friend void PrintTo(const ProcessRow& row, std::ostream* os) { *os << row.name; }
};

class Process : public testing::TestWithParam<ProcessRow> {};

TEST_P(Process, ShowsEveryLineWithTheInsertion)
{
    const ProcessRow& row = GetParam();
    Program program;
    program.SetText(Edit1, row.position);
    program.SetText(Edit2, row.insertion);
    program.SetText(Memo1, row.input);
    program.Click(Button1);
    EXPECT_EQ(program.Text(Memo2), row.output);
    EXPECT_EQ(program.Status(), kProcessed);
    EXPECT_EQ(program.FindTopLevel(L"#32770"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Process,
    testing::Values(
        ProcessRow{"CyrillicLettersCountOneEach", L"3", L"-", L"слово\r\n\r\nab\r\nабвгд",
                   L"сл-ово\r\n\r\nab-\r\nаб-вгд\r\n"},
        // Beyond the basic plane a character takes two UTF-16 units in the box, yet counts one.
        ProcessRow{"CharacterOutsideTheBasicPlaneCountsOne", L"2", L"-", L"😀😀", L"😀-😀\r\n"},
        ProcessRow{"PositionBelowOnePrepends", L"0", L"> ", L"ab\r\nв", L"> ab\r\n> в\r\n"},
        ProcessRow{"PositionPastTheEndAppends", L"100", L"!", L"ab\r\nабв", L"ab!\r\nабв!\r\n"},
        ProcessRow{"FinalLineBreakAddsNoEmptyLine", L"1", L"x", L"a\r\n\r\n", L"xa\r\n\r\n"},
        ProcessRow{"OnlyCrLfBreaksALine", L"2", L"|", L"a\nb\rc\r\nd", L"a|\nb\rc\r\nd|\r\n"},
        ProcessRow{"EmptyLinesNeedNoPosition", L"не число", L"x", L"\r\n\r\n", L"\r\n\r\n"},
        ProcessRow{"EmptyListGivesEmptyOutput", L"", L"x", L"", L""},
        // A character is what a reader sees as one: the text lands after whole clusters.
        ProcessRow{"LettersWithMarksStayWhole", L"2", L"-",
                   L"и\u0306ог\r\nе\u0308ж\r\ne\u0301te\r\n\u0915\u093Fx\r\n\u1100\u1161\u11A8x",
                   L"и\u0306-ог\r\nе\u0308-ж\r\ne\u0301-te\r\n\u0915\u093F-x\r\n"
                   L"\u1100\u1161\u11A8-x\r\n"},
        ProcessRow{"EmojiSequencesStayWhole", L"2", L"-",
                   L"🇷🇺🇫🇷\r\n👨\u200D👩\u200D👧x\r\n👍🏽x\r\n1\uFE0F\u20E3x",
                   L"🇷🇺-🇫🇷\r\n👨\u200D👩\u200D👧-x\r\n"
                   L"👍🏽-x\r\n1\uFE0F\u20E3-x\r\n"},
        ProcessRow{"OddRunOfRegionalIndicators", L"3", L"-", L"🇷🇺🇫x", L"🇷🇺🇫-x\r\n"},
        // A lone surrogate the box holds is one character, and comes back as it was.
        ProcessRow{"LoneSurrogateStaysWhole", L"2", L"-", L"\xD83Dx", L"\xD83D-x\r\n"}),
    RowName());

TEST(Commands, ProcessingAgainShowsOnlyTheNewLines)
{
    Program program;
    program.SetText(Edit1, L"2");
    program.SetText(Edit2, L"+");
    program.SetText(Memo1, L"один\r\nдва\r\nтри");
    program.Click(Button1);
    program.SetText(Memo1, L"xy");
    program.Click(Button1);
    EXPECT_EQ(program.Text(Memo2), L"x+y\r\n");
}

TEST(Commands, LineLongerThan4096CharactersIsProcessedWhole)
{
    Program program;
    const std::wstring longLine = std::wstring(4999, L'ж') + L"ы";
    program.SetText(Edit1, L"5000");
    program.SetText(Edit2, L"[вставка]");
    program.SetText(Memo1, longLine + L"\r\nкороткая");
    program.Click(Button1);
    EXPECT_EQ(program.Text(Memo2),
              std::wstring(4999, L'ж') + L"[вставка]ы\r\nкороткая[вставка]\r\n");
    EXPECT_EQ(program.Status(), kProcessed);
}

// The whole failure path: the box, the program held still while it is open, and the program
// working again afterwards, with the About window open to show that every window waits.
TEST(Commands, PositionThatIsNotANumberShowsTheErrorBoxUntilOk)
{
    Program program;
    HWND main = program.MainForm();
    program.Click(Button4);
    HWND about = program.AboutForm();
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(about) != FALSE; }));
    program.Click(Button3);  // a status text to see kept
    program.SetText(Edit1, L"abc");
    program.SetText(Edit2, L"X");
    program.SetText(Memo1, L"\r\n\r\nword\r\n\r\nnext");
    program.SetText(Memo2, L"old output");

    program.PostClick(Button1);
    HWND box = program.WaitForMessageBox(kTitle);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Program::MessageBoxText(box), L"'abc' is not a valid integer value.");
    EXPECT_EQ(GetWindow(box, GW_OWNER), program.ApplicationWindow());
    const std::vector<HWND> buttons = Program::MessageBoxButtons(box);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(GetDlgCtrlID(buttons.front()), IDOK);
    EXPECT_TRUE(Program::MessageBoxShowsIcon(box, IDI_ERROR));
    EXPECT_FALSE(IsWindowEnabled(main));
    EXPECT_FALSE(IsWindowEnabled(about));

    Program::PressOk(box);
    EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(main) && IsWindowEnabled(about); }));
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(box) && program.ActiveWindow() == main; }));
    EXPECT_EQ(program.Focus(), program.Control(Button1));
    EXPECT_EQ(program.Text(Memo2), L"\r\n\r\n");
    EXPECT_EQ(program.Status(), kCleared);

    program.SetText(Edit1, L"3");
    program.Click(Button1);
    EXPECT_EQ(program.Text(Memo2), L"\r\n\r\nwoXrd\r\n\r\nneXxt\r\n");
    EXPECT_EQ(program.Status(), kProcessed);
}

TEST(Commands, CopyPutsTheWholeOutputOnTheClipboard)
{
    Program program;
    program.SetText(Edit1, L"1");
    program.SetText(Edit2, L"№");
    program.SetText(Memo1, L"слово\r\nword");
    program.Click(Button1);
    const std::wstring output = program.Text(Memo2);
    // Whatever the user had selected, the whole output is copied.
    Select(program.Control(Memo2), 0, 2);
    WriteClipboard(L"прежний текст");
    program.Click(Button2);
    EXPECT_EQ(ReadClipboard(), output);
    EXPECT_EQ(output, L"№слово\r\n№word\r\n");
    EXPECT_EQ(Selection(program.Control(Memo2)),
              std::make_pair(DWORD{0}, static_cast<DWORD>(output.size())));
    EXPECT_EQ(program.Status(), kCopied);
}

TEST(Commands, CopyOfAnEmptyOutputLeavesTheClipboard)
{
    Program program;
    WriteClipboard(L"прежний текст");
    program.Click(Button2);
    EXPECT_EQ(ReadClipboard(), L"прежний текст");
    EXPECT_EQ(program.Status(), kCopied);
}

TEST(Commands, CopyWhileTheClipboardIsHeldShowsTheErrorBox)
{
    Program program;
    program.SetText(Edit1, L"1");
    program.SetText(Edit2, L"-");
    program.SetText(Memo1, L"a");
    program.Click(Button1);
    WriteClipboard(L"прежний текст");

    ASSERT_TRUE(OpenClipboard(nullptr));
    program.PostClick(Button2);
    HWND box = program.WaitForMessageBox(kTitle);
    CloseClipboard();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(Program::MessageBoxText(box), L"");
    Program::PressOk(box);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); }));

    EXPECT_EQ(program.Status(), kProcessed);
    EXPECT_EQ(ReadClipboard(), L"прежний текст");
}

TEST(Commands, ClearEmptiesTheFormAndLeavesTheClipboard)
{
    Program program;
    program.SetText(Edit1, L"2");
    program.SetText(Edit2, L"-");
    program.SetText(Memo1, L"ab");
    program.Click(Button1);
    WriteClipboard(L"прежний текст");
    program.Click(Button3);
    for (MainControl box : {Edit1, Edit2, Memo1, Memo2}) {
        EXPECT_EQ(program.Text(box), L"") << "control " << box;
    }
    EXPECT_EQ(program.Status(), kCleared);
    EXPECT_EQ(ReadClipboard(), L"прежний текст");
}

// The cursor that the foreground window's thread has set.
HCURSOR ForegroundCursor()
{
    CURSORINFO info{};
    info.cbSize = sizeof(info);
    GetCursorInfo(&info);
    return info.hCursor;
}

struct BusyRow {
    const char* name;
    const wchar_t* position;
    const wchar_t* status;  // afterwards
    bool fails;

    friend void PrintTo(const BusyRow& row, std::ostream* os) { *os << row.name; }
};

class WaitCursor : public testing::TestWithParam<BusyRow> {};

// A long list keeps the window busy for seconds; the wait cursor says so, and the cursor of
// before comes back afterwards, also when the command fails.
TEST_P(WaitCursor, ShowsWhileTheProcessCommandRuns)
{
    const BusyRow& row = GetParam();
    Program program;
    program.BringToFront();
    // Empty lines need no position, so a bad one fails only at the last line; by then the
    // output box has the empty lines to lay out, which keeps the window busy for a while.
    std::wstring input;
    for (int i = 0; i < 400'000; ++i) {
        input += L"\r\n";
    }
    input += L"abcdefgh";
    program.Click(Button3);
    program.SetText(Edit1, row.position);
    program.SetText(Edit2, L"-");
    program.SetText(Memo1, input);
    const HCURSOR before = ForegroundCursor();

    program.PostClick(Button1);
    // Looked at without a pause: the command may take only a tenth of a second.
    HCURSOR busy = before;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (busy == before && std::chrono::steady_clock::now() < deadline) {
        busy = ForegroundCursor();
    }
    EXPECT_NE(busy, before) << "no other cursor while the command ran";
    if (row.fails) {
        HWND box = program.WaitForMessageBox(kTitle);
        ASSERT_NE(box, nullptr);
        EXPECT_NE(ForegroundCursor(), busy) << "the wait cursor stays over the error box";
        Program::PressOk(box);
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }));
    }
    EXPECT_TRUE(WaitFor([&] { return program.Status() == row.status; }));
    EXPECT_TRUE(WaitFor([&] { return ForegroundCursor() == before; }));
}

INSTANTIATE_TEST_SUITE_P(Commands, WaitCursor,
                         testing::Values(BusyRow{"Succeeding", L"3", kProcessed.c_str(), false},
                                         BusyRow{"Failing", L"abc", kCleared.c_str(), true}),
                         RowName());

TEST(Commands, AboutShowsTheOneAboutWindowMadeAtStart)
{
    Program program;
    HWND main = program.MainForm();
    const std::vector<HWND> atStart = program.TopLevelWindows(L"TForm2");
    ASSERT_EQ(atStart.size(), 1u);
    HWND about = atStart.front();
    EXPECT_FALSE(IsWindowVisible(about));
    EXPECT_EQ(WindowText(about), L"О программе");

    program.Click(Button4);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(about) && program.ActiveWindow() == about; }));

    // Shown again from behind the main window, the same window comes to the front.
    program.Click(Button3);
    ASSERT_TRUE(WaitFor([&] { return program.ActiveWindow() == main; }));
    program.Click(Button4);
    EXPECT_TRUE(WaitFor([&] { return program.ActiveWindow() == about; }));
    EXPECT_TRUE(IsAbove(about, main));
    EXPECT_EQ(program.TopLevelWindows(L"TForm2"), atStart);

    // Closed, it is only hidden, and the next show brings back the same window.
    PostMessageW(about, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(about); }));
    EXPECT_TRUE(program.Running());
    program.Click(Button4);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(about) != FALSE; }));
    EXPECT_EQ(program.TopLevelWindows(L"TForm2"), atStart);
}

}  // namespace
