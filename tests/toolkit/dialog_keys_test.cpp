#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/table_rows.h"
#include "tests/toolkit/test_form.h"
#include "toolkit/application.h"

// Keys in a form's controls as the message loop hands them to Windows' dialog manager. Outside a
// dialog, a single-line edit box beeps at a character it does not take, such as the Enter and the
// Esc that TranslateMessage makes of those keys; Wine's edit box never beeps. What is seen here is
// what decides it: the control's WM_GETDLGCODE answer, by which the dialog manager either takes
// the key itself (and no character is made of it) or lets it through, whether a character of the
// key reaches the control, and what the control then holds: a multi-line box that lacks
// ES_WANTRETURN drops the Enter that reaches it.
namespace toolkit {
namespace {

using tests::RowName;

enum class Target { Field, Box };

struct KeyRow {
    const char* name;
    Target target;
    WORD key;
    wchar_t character;  // what TranslateMessage makes of the key
    bool reachesTheControl;
    bool movesTheFocus;
    const wchar_t* textAfter;  // of the empty control

    friend void PrintTo(const KeyRow& row, std::ostream* os) { *os << row.name; }
};

// What the control and its form received while the loop ran.
struct Received {
    std::vector<WPARAM> characters;
    bool formClosed = false;
};
Received* received = nullptr;

LRESULT CALLBACK RecordCharacters(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                  UINT_PTR /*id*/, DWORD_PTR /*data*/)
{
    if (msg == WM_CHAR && received != nullptr) {
        received->characters.push_back(wParam);
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK RecordClose(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/,
                             DWORD_PTR /*data*/)
{
    if (msg == WM_CLOSE && received != nullptr) {
        received->formClosed = true;
        return 0;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

// A key's lParam as the keyboard gives it: one stroke, with its scan code.
LPARAM KeyData(WORD key, bool up)
{
    const auto scanCode = static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    // Bits 30 and 31 of a release: the key was down, and goes up.
    const auto released = static_cast<LPARAM>(static_cast<ULONG_PTR>(0xC0000000u));
    return 1 | (scanCode << 16) | (up ? released : 0);
}

class KeyInAControl : public testing::TestWithParam<KeyRow> {};

TEST_P(KeyInAControl, ReachesItOnlyWhereItIsTyped)
{
    const KeyRow& row = GetParam();
    tests::ControlRecord record;
    tests::nextRecord = &record;
    Received seen;
    received = &seen;
    LRESULT code = 0;
    bool focusMovedOn = false;
    std::wstring textAfter;
    {
        TApplication application("Проверка", nullptr);
        tests::TTestForm* form = nullptr;
        application.CreateForm(form);
        ASSERT_NE(form, nullptr);
        HWND control = row.target == Target::Field ? form->Edit.Handle() : form->Memo.Handle();
        form->Show();
        SetFocus(control);

        MSG key{control, WM_KEYDOWN, row.key, KeyData(row.key, false), 0, {}};
        code = SendMessageW(control, WM_GETDLGCODE, row.key, reinterpret_cast<LPARAM>(&key));

        ASSERT_TRUE(SetWindowSubclass(control, RecordCharacters, 1, 0));
        ASSERT_TRUE(SetWindowSubclass(form->Handle(), RecordClose, 1, 0));
        PostMessageW(control, WM_KEYDOWN, row.key, KeyData(row.key, false));
        PostMessageW(control, WM_KEYUP, row.key, KeyData(row.key, true));
        PostQuitMessage(0);
        application.Run();
        focusMovedOn = GetFocus() != control;
        textAfter.resize(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1);
        textAfter.resize(static_cast<std::size_t>(
            GetWindowTextW(control, textAfter.data(), static_cast<int>(textAfter.size()))));
        RemoveWindowSubclass(control, RecordCharacters, 1);
        RemoveWindowSubclass(form->Handle(), RecordClose, 1);
    }
    received = nullptr;

    EXPECT_EQ((code & DLGC_WANTMESSAGE) != 0, row.reachesTheControl)
        << "WM_GETDLGCODE answered " << code;
    const bool reached = std::find(seen.characters.begin(), seen.characters.end(), row.character) !=
                         seen.characters.end();
    EXPECT_EQ(reached, row.reachesTheControl);
    EXPECT_EQ(focusMovedOn, row.movesTheFocus);
    EXPECT_EQ(textAfter, row.textAfter);
    // A multi-line edit box that takes Esc in a window of the dialog manager closes that window.
    EXPECT_FALSE(seen.formClosed);
}

INSTANTIATE_TEST_SUITE_P(
    Toolkit, KeyInAControl,
    testing::Values(KeyRow{"EnterInAField", Target::Field, VK_RETURN, L'\r', false, false, L""},
                    KeyRow{"EscapeInAField", Target::Field, VK_ESCAPE, L'\x1B', false, false, L""},
                    KeyRow{"EscapeInABox", Target::Box, VK_ESCAPE, L'\x1B', false, false, L""},
                    KeyRow{"TabLeavesABox", Target::Box, VK_TAB, L'\t', false, true, L""},
                    KeyRow{"EnterInABoxBreaksTheLine", Target::Box, VK_RETURN, L'\r', true, false,
                           L"\r\n"}),
    RowName());

}  // namespace

}  // namespace toolkit
