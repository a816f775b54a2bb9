#include <windows.h>

#include <commctrl.h>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/table_rows.h"
#include "toolkit/application.h"
#include "toolkit/screen_density.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

// Moved to a monitor of another density, or when the user changes the density, each window gets
// WM_DPICHANGED with the new density and the rectangle Windows suggests for it. Wine has one
// density for every monitor and never sends it, so the message is sent here, to the program's
// own windows made in the test's process, where their fonts can be measured. After each change
// every window must be laid out by the rule: the font height grown with the density, then places
// and sizes across by the font's average character width over 6 and down by its text height
// over 13, the design font's (MS Sans Serif at 96 dpi).
namespace ui {
namespace {

using tests::RowName;

constexpr int kDesignFontHeight = -11;
constexpr int kDesignCharWidth = 6;
constexpr int kDesignTextHeight = 13;

struct FontMeasure {
    int averageWidth = 0;
    int textHeight = 0;
};

HFONT FontOf(HWND control)
{
    return reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
}

LOGFONTW LogFontOf(HWND control)
{
    LOGFONTW font{};
    GetObjectW(FontOf(control), sizeof(font), &font);
    return font;
}

// As Windows measures a dialog's font for its dialog units.
FontMeasure Measure(HFONT font)
{
    HDC screen = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(screen, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SIZE letters{};
    GetTextExtentPoint32W(screen, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52,
                          &letters);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return {(letters.cx / 26 + 1) / 2, metrics.tmHeight};
}

// A label's text on one line in its own font.
SIZE TextSize(HWND label)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(label)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(label, text.data(), static_cast<int>(text.size()))));
    HDC screen = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(screen, FontOf(label));
    RECT r{};
    DrawTextW(screen, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE | DT_LEFT);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return {r.right - r.left, metrics.tmHeight};
}

RECT ChildRect(HWND child)
{
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// A function of Windows 10 (1607), which the program, built for Windows 7, does not import.
template <class Function>
Function User32(const char* name)
{
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

LONG StatusFontHeight(int dpi)
{
    const auto forDpi =
        User32<BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT)>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (forDpi == nullptr ||
        !forDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, static_cast<UINT>(dpi))) {
        ADD_FAILURE() << "no status-bar font for " << dpi << " dpi";
    }
    return metrics.lfStatusFont.lfHeight;
}

SIZE FrameAt(HWND window, SIZE client, int dpi)
{
    const auto forDpi =
        User32<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, client.cx, client.cy};
    if (forDpi == nullptr ||
        !forDpi(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)),
                static_cast<UINT>(dpi))) {
        ADD_FAILURE() << "no frame for " << dpi << " dpi";
    }
    return {frame.right - frame.left, frame.bottom - frame.top};
}

struct WindowRow {
    const char* name;
    bool about;
    SIZE designClient;

    friend void PrintTo(const WindowRow& row, std::ostream* os) { *os << row.name; }
};

class DensityChange : public testing::TestWithParam<WindowRow> {
protected:
    void SetUp() override
    {
        application_.CreateForm(Form1);
        application_.CreateForm(Form2);
        ASSERT_NE(Form1, nullptr);
        ASSERT_NE(Form2, nullptr);
    }

    [[nodiscard]] static toolkit::TForm& Window()
    {
        return GetParam().about ? static_cast<toolkit::TForm&>(*Form2) : *Form1;
    }
    // A control in the window's own font.
    [[nodiscard]] static HWND Reference()
    {
        return GetParam().about ? Form2->Memo1.Handle() : Form1->Edit1.Handle();
    }

    toolkit::TApplication application_{"Проверка", nullptr};
};

TEST_P(DensityChange, LaysTheWindowOutByTheRuleWhereWindowsSuggests)
{
    const WindowRow& row = GetParam();
    toolkit::TForm& form = Window();
    HWND window = form.Handle();
    HWND reference = Reference();

    POINT place{120, 80};
    for (const int dpi : {144, 120, 96}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        // Windows 10 (1703) and later ask the size first, and suggest it.
        SIZE asked{1, 1};
        EXPECT_TRUE(SendMessageW(window, toolkit::kGetDpiScaledSize, static_cast<WPARAM>(dpi),
                                 reinterpret_cast<LPARAM>(&asked)));

        place = {place.x + 40, place.y + 30};
        RECT suggested{place.x, place.y, place.x + asked.cx, place.y + asked.cy};
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));

        EXPECT_EQ(LogFontOf(reference).lfHeight, MulDiv(kDesignFontHeight, dpi, 96));
        const FontMeasure font = Measure(FontOf(reference));
        const auto x = [&](int designed) {
            return MulDiv(designed, font.averageWidth, kDesignCharWidth);
        };
        const auto y = [&](int designed) {
            return MulDiv(designed, font.textHeight, kDesignTextHeight);
        };

        RECT outer{};
        GetWindowRect(window, &outer);
        EXPECT_EQ(outer.left, place.x);
        EXPECT_EQ(outer.top, place.y);
        RECT client{};
        GetClientRect(window, &client);
        EXPECT_EQ(client.right, x(row.designClient.cx));
        EXPECT_EQ(client.bottom, y(row.designClient.cy));
        // The size asked for is that client area in a frame drawn at the new density. (Here the
        // frame stays drawn at the density of the test's process, so the window itself, after
        // the change, is sized by the client area it got.)
        const SIZE frame = FrameAt(window, {client.right, client.bottom}, dpi);
        EXPECT_EQ(asked.cx, frame.cx);
        EXPECT_EQ(asked.cy, frame.cy);

        for (const toolkit::TControl* control : form.Controls()) {
            const toolkit::TBounds& design = control->DesignBounds();
            HWND handle = control->Handle();
            SCOPED_TRACE(testing::Message() << "control at " << design.Left << "," << design.Top);
            const RECT r = ChildRect(handle);
            if (dynamic_cast<const toolkit::TStatusBar*>(control) != nullptr) {
                // Docked to the bottom edge, in the system's status-bar font for the density.
                EXPECT_EQ(r.left, 0);
                EXPECT_EQ(r.right, client.right);
                EXPECT_EQ(r.bottom, client.bottom);
                EXPECT_EQ(r.bottom - r.top, y(design.Height));
                EXPECT_EQ(LogFontOf(handle).lfHeight, StatusFontHeight(dpi));
                continue;
            }
            EXPECT_EQ(LogFontOf(handle).lfHeight, MulDiv(kDesignFontHeight, dpi, 96));
            EXPECT_EQ(r.left, x(design.Left));
            EXPECT_EQ(r.top, y(design.Top));
            if (dynamic_cast<const toolkit::TLabel*>(control) != nullptr) {
                // A label takes the size of its text.
                const SIZE text = TextSize(handle);
                EXPECT_EQ(r.right - r.left, text.cx);
                EXPECT_EQ(r.bottom - r.top, text.cy);
            } else {
                EXPECT_EQ(r.right - r.left, x(design.Width));
                EXPECT_EQ(r.bottom - r.top, y(design.Height));
            }
        }
    }
}

// A window's density is the one Windows last announced to it. Wine, like Windows 8.1 and Windows
// 10 before 1607, tells no other for the window than the system's; showing the window, as
// «О программе» does for the About window, must not lay it out at that one again.
TEST_P(DensityChange, ShowingTheWindowKeepsTheAnnouncedDensity)
{
    HWND window = Window().Handle();
    HWND reference = Reference();

    RECT suggested{160, 110, 760, 560};
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    ASSERT_EQ(LogFontOf(reference).lfHeight, MulDiv(kDesignFontHeight, 144, 96));
    RECT announced{};
    GetWindowRect(window, &announced);

    if (GetParam().about) {
        Form1->Button4.Click();
    } else {
        Window().Show();
    }
    ASSERT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(LogFontOf(reference).lfHeight, MulDiv(kDesignFontHeight, 144, 96));
    RECT shown{};
    GetWindowRect(window, &shown);
    EXPECT_EQ(shown.right - shown.left, announced.right - announced.left);
    EXPECT_EQ(shown.bottom - shown.top, announced.bottom - announced.top);
}

INSTANTIATE_TEST_SUITE_P(Windows, DensityChange,
                         testing::Values(WindowRow{"MainWindow", false, {399, 222}},
                                         WindowRow{"AboutWindow", true, {394, 290}}),
                         RowName());

}  // namespace
}  // namespace ui
