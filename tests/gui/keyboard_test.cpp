#include <windows.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/gui/program_driver.h"
#include "tests/table_rows.h"

// Real key presses and mouse clicks, sent to the program as the foreground window: the dialog
// manager reads the keyboard state (Shift at Tab), which only real input sets.
namespace {

using namespace tests::driver;
using tests::RowName;

class Keyboard : public testing::Test {
protected:
    void SetUp() override { program_.BringToFront(); }

    // Presses a key that moves the focus and gives the control that has it afterwards; since
    // the program takes input in order, every key pressed before has been handled by then.
    HWND MoveFocus(WORD key, bool shift = false)
    {
        HWND before = program_.Focus();
        PressKey(key, shift);
        WaitFor([&] { return program_.Focus() != before; });
        return program_.Focus();
    }

    HWND Tab(bool shift = false) { return MoveFocus(VK_TAB, shift); }

    Program program_;
};

TEST_F(Keyboard, TabCyclesThroughTheControlsAndShiftTabGoesBack)
{
    const std::vector<MainControl> cycle = {Edit1,   Button1, Memo1,   Memo2, Button2,
                                            Button3, Edit2,   Button4, Edit1};
    ASSERT_EQ(program_.Focus(), program_.Control(Edit1)) << "the focus starts in Edit1";
    for (std::size_t i = 1; i < cycle.size(); ++i) {
        EXPECT_EQ(Tab(), program_.Control(cycle[i])) << "Tab " << i;
    }
    for (std::size_t i = cycle.size() - 1; i > 0; --i) {
        EXPECT_EQ(Tab(true), program_.Control(cycle[i - 1])) << "Shift+Tab " << cycle.size() - i;
    }
}

TEST_F(Keyboard, FieldReachedByKeyboardSelectsItsWholeText)
{
    program_.SetText(Edit1, L"12");
    program_.SetText(Edit2, L"вставка");
    Select(program_.Control(Edit1), 1, 1);
    Select(program_.Control(Edit2), 2, 2);
    Tab(true);
    ASSERT_EQ(Tab(true), program_.Control(Edit2));
    EXPECT_EQ(Selection(program_.Control(Edit2)), std::make_pair(DWORD{0}, DWORD{7}));
    Tab();
    ASSERT_EQ(Tab(), program_.Control(Edit1));
    EXPECT_EQ(Selection(program_.Control(Edit1)), std::make_pair(DWORD{0}, DWORD{2}));
}

TEST_F(Keyboard, FieldClickedWithTheMouseDoesNotSelectItsText)
{
    program_.SetText(Edit2, L"вставка");
    HWND edit2 = program_.Control(Edit2);
    const RECT field = WindowRectOf(edit2);
    // Right of the text: the caret goes to its end.
    ClickAt({field.right - 10, (field.top + field.bottom) / 2});
    ASSERT_TRUE(WaitFor([&] { return program_.Focus() == edit2; }));
    EXPECT_EQ(Selection(edit2), std::make_pair(DWORD{7}, DWORD{7}));
}

TEST_F(Keyboard, EnterAndEscapeInAFieldPressNoButton)
{
    program_.SetText(Edit1, L"2");
    program_.SetText(Edit2, L"-");
    program_.SetText(Memo1, L"ab");
    PressKey(VK_RETURN);
    PressKey(VK_ESCAPE);
    ASSERT_EQ(Tab(), program_.Control(Button1));
    EXPECT_EQ(program_.Text(Memo2), L"");
    EXPECT_EQ(program_.Text(Edit1), L"2");
    EXPECT_EQ(program_.Status(), L"");
    EXPECT_FALSE(IsWindowVisible(program_.AboutForm()));
    EXPECT_TRUE(program_.Running());

    // Nor does Esc in the input box, where an edit box of the dialog manager would close the
    // window, and with it the program.
    ASSERT_EQ(Tab(), program_.Control(Memo1));
    PressKey(VK_ESCAPE);
    ASSERT_EQ(Tab(), program_.Control(Memo2));
    EXPECT_EQ(program_.WaitForExit(1s), std::nullopt);
    EXPECT_EQ(program_.Text(Memo1), L"ab");
}

// The list is typed into the input box: Enter there breaks the line, and the command processes
// each line.
TEST_F(Keyboard, EnterInTheListBreaksTheLineAndEachLineIsProcessed)
{
    program_.SetText(Edit1, L"2");
    program_.SetText(Edit2, L"-");
    Tab();
    ASSERT_EQ(Tab(), program_.Control(Memo1));
    for (const WORD key : {WORD{'1'}, WORD{'2'}, WORD{VK_RETURN}, WORD{'3'}, WORD{'4'}}) {
        PressKey(key);
    }
    EXPECT_TRUE(WaitFor([&] { return program_.Text(Memo1) == L"12\r\n34"; }))
        << "the input box holds " << testing::PrintToString(program_.Text(Memo1));
    program_.Click(Button1);
    EXPECT_EQ(program_.Text(Memo2), L"1-2\r\n3-4\r\n");
    EXPECT_EQ(program_.Status(), L"Информация обработана");
}

struct ArrowRow {
    const char* name;
    int tabs;  // from Edit1 to the button
    WORD key;
    MainControl focused;

    friend void PrintTo(const ArrowRow& row, std::ostream* os) { *os << row.name; }
};

class ArrowKey : public Keyboard, public testing::WithParamInterface<ArrowRow> {};

// The dialog manager moves the focus from a button to the next control in tab order, or the
// previous one, at the arrow keys; labels and the status bar take no focus.
TEST_P(ArrowKey, MovesTheFocusFromAButtonAlongTheTabOrder)
{
    const ArrowRow& row = GetParam();
    for (int i = 0; i < row.tabs; ++i) {
        Tab();
    }
    EXPECT_EQ(MoveFocus(row.key), program_.Control(row.focused));
}

INSTANTIATE_TEST_SUITE_P(Keyboard, ArrowKey,
                         testing::Values(ArrowRow{"RightFromCopyToClear", 4, VK_RIGHT, Button3},
                                         ArrowRow{"LeftFromClearToCopy", 5, VK_LEFT, Button2},
                                         ArrowRow{"DownFromProcessPastALabel", 1, VK_DOWN, Memo1},
                                         ArrowRow{"RightFromAboutPastTheStatusBarAndALabel", 7,
                                                  VK_RIGHT, Edit1}),
                         RowName());

struct ButtonKeyRow {
    const char* name;
    WORD key;
    int tabs;  // from Edit1 to the button
    MainControl button;
    const wchar_t* status;

    friend void PrintTo(const ButtonKeyRow& row, std::ostream* os) { *os << row.name; }
};

class FocusedButton : public Keyboard, public testing::WithParamInterface<ButtonKeyRow> {};

TEST_P(FocusedButton, IsPressedByTheKey)
{
    const ButtonKeyRow& row = GetParam();
    program_.SetText(Edit1, L"2");
    program_.SetText(Edit2, L"-");
    program_.SetText(Memo1, L"ab");
    for (int i = 0; i < row.tabs; ++i) {
        Tab();
    }
    ASSERT_EQ(program_.Focus(), program_.Control(row.button));
    PressKey(row.key);
    EXPECT_TRUE(WaitFor([&] { return program_.Status() == row.status; }));
}

INSTANTIATE_TEST_SUITE_P(
    Keyboard, FocusedButton,
    testing::Values(ButtonKeyRow{"SpaceOnProcess", VK_SPACE, 1, Button1, L"Информация обработана"},
                    ButtonKeyRow{"EnterOnClear", VK_RETURN, 5, Button3, L"Форма очищена"}),
    RowName());

}  // namespace
