#include <windows.h>

#include <commctrl.h>

#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/table_rows.h"
#include "tests/toolkit/test_form.h"
#include "toolkit/application.h"

namespace toolkit {

using tests::RowName;

// Windows hides focus rectangles and mnemonics until the keyboard is used; the dialog manager
// shows them at Tab (WM_CHANGEUISTATE to the top-level window) and at Alt. The toolkit handles
// Tab itself, so it must do the same. Wine keeps no hidden state (it always shows the cues), so
// this is seen here, in the messages the form receives, rather than on the screen.
namespace {

using tests::ControlRecord;
using tests::TTestForm;

std::vector<WPARAM>* changes = nullptr;

LRESULT CALLBACK RecordUiStateChange(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR /*id*/, DWORD_PTR /*data*/)
{
    if (msg == WM_CHANGEUISTATE && changes != nullptr) {
        changes->push_back(wParam);
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

struct KeyRow {
    const char* name;
    UINT message;
    WPARAM key;
    WORD shown;  // the cues the key must show

    friend void PrintTo(const KeyRow& row, std::ostream* os) { *os << row.name; }
};

class KeyboardCues : public testing::TestWithParam<KeyRow> {};

TEST_P(KeyboardCues, KeyShowsThem)
{
    const KeyRow& row = GetParam();
    ControlRecord record;
    tests::nextRecord = &record;
    std::vector<WPARAM> seen;
    changes = &seen;
    {
        toolkit::TApplication application("Проверка", nullptr);
        TTestForm* form = nullptr;
        application.CreateForm(form);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(SetWindowSubclass(form->Handle(), RecordUiStateChange, 1, 0));
        // The key as the keyboard delivers it to the focused field, then the end of the loop.
        PostMessageW(form->Edit.Handle(), row.message, row.key, 1);
        PostQuitMessage(0);
        application.Run();
        RemoveWindowSubclass(form->Handle(), RecordUiStateChange, 1);
    }
    changes = nullptr;
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(LOWORD(seen.front()), UIS_CLEAR);
    EXPECT_EQ(HIWORD(seen.front()) & row.shown, row.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Toolkit, KeyboardCues,
    testing::Values(KeyRow{"TabShowsTheFocusRectangle", WM_KEYDOWN, VK_TAB, UISF_HIDEFOCUS},
                    KeyRow{"AltShowsTheMnemonics", WM_SYSKEYDOWN, VK_MENU, UISF_HIDEACCEL}),
    RowName());

}  // namespace

}  // namespace toolkit
