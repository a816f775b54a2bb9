#include "toolkit/forms.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/table_rows.h"
#include "tests/toolkit/test_form.h"
#include "toolkit/application.h"

namespace toolkit {

using tests::RowName;

namespace {

using tests::ControlRecord;
using tests::PumpMessages;
using tests::TTestForm;

class Form : public testing::Test {
protected:
    void SetUp() override
    {
        tests::nextRecord = &record_;
        application_.CreateForm(form_);
        ASSERT_NE(form_, nullptr);
        form_->Show();
        PumpMessages();
    }

    // A point of the form's own background, between its controls, on the screen.
    [[nodiscard]] COLORREF BackgroundPixel() const
    {
        POINT gap{150, 100};
        ClientToScreen(form_->Handle(), &gap);
        HDC screen = GetDC(nullptr);
        const COLORREF color = GetPixel(screen, gap.x, gap.y);
        ReleaseDC(nullptr, screen);
        return color;
    }

    ControlRecord record_;
    toolkit::TApplication application_{"Проверка", nullptr};
    TTestForm* form_ = nullptr;
};

// Puts the system's colour of button faces back however the test ends: the Wine prefix keeps
// it for every later program.
class ButtonFaceColor {
public:
    explicit ButtonFaceColor(COLORREF color) : previous_(GetSysColor(COLOR_BTNFACE)) { Set(color); }
    ButtonFaceColor(const ButtonFaceColor&) = delete;
    ButtonFaceColor& operator=(const ButtonFaceColor&) = delete;
    ~ButtonFaceColor() { Set(previous_); }

private:
    static void Set(COLORREF color)
    {
        const INT element = COLOR_BTNFACE;
        SetSysColors(1, &element, &color);
    }
    COLORREF previous_;
};

// A switch to a high-contrast theme changes the system's colours while the program runs.
TEST_F(Form, PaintsItsBackgroundInTheSystemColourOfTheMoment)
{
    ASSERT_EQ(BackgroundPixel(), GetSysColor(COLOR_BTNFACE));
    const COLORREF contrast = RGB(0, 0, 128);
    ButtonFaceColor changed(contrast);
    PumpMessages();
    EXPECT_EQ(BackgroundPixel(), contrast);
}

struct ChangeRow {
    const char* name;
    UINT message;
    WPARAM wParam;

    friend void PrintTo(const ChangeRow& row, std::ostream* os) { *os << row.name; }
};

class SystemChange : public Form, public testing::WithParamInterface<ChangeRow> {};

// Only top-level windows hear of a change of the system's colours or settings; the common
// controls on a form learn of it from the form.
TEST_P(SystemChange, ReachesEveryControlAndRepaintsTheForm)
{
    const ChangeRow& row = GetParam();
    RECT update{};
    ASSERT_FALSE(GetUpdateRect(form_->Handle(), &update, FALSE));
    record_.messages.clear();

    SendMessageW(form_->Handle(), row.message, row.wParam, 0);
    EXPECT_NE(std::find(record_.messages.begin(), record_.messages.end(), row.message),
              record_.messages.end());
    EXPECT_TRUE(GetUpdateRect(form_->Handle(), &update, FALSE));
    EXPECT_TRUE(GetUpdateRect(form_->Edit.Handle(), &update, FALSE));
    EXPECT_TRUE(GetUpdateRect(form_->StatusBar.Handle(), &update, FALSE));
}

INSTANTIATE_TEST_SUITE_P(Toolkit, SystemChange,
                         testing::Values(ChangeRow{"SystemColours", WM_SYSCOLORCHANGE, 0},
                                         ChangeRow{"Settings", WM_SETTINGCHANGE,
                                                   SPI_SETNONCLIENTMETRICS}),
                         RowName());

// The dialog manager asks a dialog it makes to start its keyboard cues by the last input: a form
// opened by a key shows the focus rectangle, one opened by the mouse hides it until a key is
// pressed. Wine always shows them, so what is seen here is the request itself.
std::vector<WPARAM>* uiStateRequests = nullptr;

LRESULT CALLBACK RecordUiStateRequests(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR /*id*/, DWORD_PTR /*data*/)
{
    if (msg == WM_CHANGEUISTATE && LOWORD(wParam) == UIS_INITIALIZE && lParam == 0 &&
        uiStateRequests != nullptr && !IsWindowVisible(hwnd)) {
        uiStateRequests->push_back(wParam);
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

TEST(FormShow, StartsTheKeyboardCuesByTheLastInputEachTimeTheFormOpens)
{
    ControlRecord record;
    tests::nextRecord = &record;
    std::vector<WPARAM> requests;
    uiStateRequests = &requests;
    {
        TApplication application("Проверка", nullptr);
        TTestForm* form = nullptr;
        application.CreateForm(form);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(SetWindowSubclass(form->Handle(), RecordUiStateRequests, 1, 0));
        form->Show();
        EXPECT_EQ(requests, std::vector<WPARAM>{MAKEWPARAM(UIS_INITIALIZE, 0)});
        form->Show();  // already open: brought to the front only
        EXPECT_EQ(requests.size(), 1u);
        form->Hide();
        form->Show();
        EXPECT_EQ(requests.size(), 2u);
        RemoveWindowSubclass(form->Handle(), RecordUiStateRequests, 1);
    }
    uiStateRequests = nullptr;
}

}  // namespace

}  // namespace toolkit
