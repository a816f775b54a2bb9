#include "toolkit/screen_density.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/toolkit/test_form.h"
#include "toolkit/application.h"

// The density and the system's measures as other Windows than the running one tell them: their
// per-monitor functions are stood in for, as those of Windows 8.1 or as the running Windows's
// with a larger status-bar font chosen by the user.
namespace toolkit {

namespace {

int SystemDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// A window for the density functions to be asked about.
class TPopup {
public:
    TPopup()
        : handle_(CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr))
    {
    }
    TPopup(const TPopup&) = delete;
    TPopup& operator=(const TPopup&) = delete;
    ~TPopup()
    {
        if (handle_ != nullptr) {
            DestroyWindow(handle_);
        }
    }

    [[nodiscard]] HWND Handle() const noexcept { return handle_; }

private:
    HWND handle_;
};

// Before Windows 8.1 there is one density, the system's, and the per-monitor functions are
// missing; Windows 8.1 and Windows 10 before 1607 lack all but the monitor's density. Without them
// the answers for the system's density must be the same, and the status-bar font must still grow
// with another density.
TEST(ScreenDensity, WithoutThePerMonitorFunctionsTheSystemsDensityServes)
{
    const TDensityFunctions& perMonitor = SystemDensityFunctions();
    if (perMonitor.getDpiForWindow == nullptr || perMonitor.adjustWindowRectExForDpi == nullptr ||
        perMonitor.systemParametersInfoForDpi == nullptr) {
        GTEST_SKIP() << "this Windows has no per-monitor functions to compare with";
    }
    const TDensityFunctions none{};
    const int systemDpi = SystemDpi();

    const TPopup window;
    ASSERT_NE(window.Handle(), nullptr);
    EXPECT_EQ(WindowDpi(window.Handle(), none), systemDpi);
    EXPECT_EQ(WindowDpi(window.Handle(), perMonitor), systemDpi);

    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_BORDER | WS_MINIMIZEBOX;
    const SIZE fallback = FrameSize({399, 222}, style, WS_EX_WINDOWEDGE, systemDpi, none);
    const SIZE given = FrameSize({399, 222}, style, WS_EX_WINDOWEDGE, systemDpi, perMonitor);
    EXPECT_EQ(fallback.cx, given.cx);
    EXPECT_EQ(fallback.cy, given.cy);
    EXPECT_GT(given.cy, 222);

    for (const int dpi : {systemDpi, systemDpi * 3 / 2}) {
        SCOPED_TRACE(dpi);
        const std::optional<LOGFONTW> scaled = StatusFont(dpi, none);
        const std::optional<LOGFONTW> asked = StatusFont(dpi, perMonitor);
        ASSERT_TRUE(scaled && asked);
        EXPECT_EQ(scaled->lfHeight, asked->lfHeight);
        EXPECT_EQ(std::wstring(scaled->lfFaceName), std::wstring(asked->lfFaceName));
    }
}

using tests::TTestForm;

// The test form's design: its client area, and the status bar docked to its bottom.
constexpr int kClientWidth = 300;
constexpr int kClientHeight = 160;
constexpr int kStatusBarHeight = 19;

// A form made by its own application object, with the functions given.
class MadeForm {
public:
    explicit MadeForm(const TDensityFunctions& functions)
    {
        tests::nextRecord = &record_;
        tests::nextDensityFunctions = &functions;
        application_.CreateForm(form_);
        tests::nextDensityFunctions = nullptr;
    }

    TTestForm* operator->() const noexcept { return form_; }

private:
    tests::ControlRecord record_;
    TApplication application_{"Проверка", nullptr};
    TTestForm* form_ = nullptr;
};

HFONT FontOf(HWND control)
{
    return reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
}

LONG FontHeight(HWND control)
{
    LOGFONTW font{};
    GetObjectW(FontOf(control), sizeof(font), &font);
    return font.lfHeight;
}

RECT ClientRect(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    return client;
}

RECT ChildRect(HWND child)
{
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Windows 8.1 and Windows 10 before 1607 tell a monitor's density, not a window's.
HRESULT WINAPI MonitorAt120Dpi(HMONITOR /*monitor*/, int type, UINT* dpiX, UINT* dpiY)
{
    if (type != kEffectiveDpi) {
        return E_INVALIDARG;
    }
    *dpiX = 120;
    *dpiY = 120;
    return S_OK;
}

HRESULT WINAPI MonitorUntold(HMONITOR /*monitor*/, int /*type*/, UINT* /*dpiX*/, UINT* /*dpiY*/)
{
    return E_INVALIDARG;
}

UINT WINAPI WindowAt144Dpi(HWND /*window*/) { return 144; }

TEST(ScreenDensity, WindowDpiIsTheWindowsElseItsMonitorsElseTheSystems)
{
    const TPopup window;
    ASSERT_NE(window.Handle(), nullptr);
    TDensityFunctions both;
    both.getDpiForWindow = WindowAt144Dpi;
    both.getDpiForMonitor = MonitorAt120Dpi;
    EXPECT_EQ(WindowDpi(window.Handle(), both), 144);
    TDensityFunctions windows81;
    windows81.getDpiForMonitor = MonitorAt120Dpi;
    EXPECT_EQ(WindowDpi(window.Handle(), windows81), 120);
    TDensityFunctions untold;
    untold.getDpiForMonitor = MonitorUntold;
    EXPECT_EQ(WindowDpi(window.Handle(), untold), SystemDpi());

    // This Windows's own, looked up at run time in a DLL the program does not import.
    const TDensityFunctions& running = SystemDensityFunctions();
    if (running.getDpiForMonitor == nullptr) {
        GTEST_SKIP() << "this Windows tells no monitor's density";
    }
    UINT dpiX = 0;
    UINT dpiY = 0;
    EXPECT_EQ(running.getDpiForMonitor(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY),
                                       kEffectiveDpi, &dpiX, &dpiY),
              S_OK);
    EXPECT_EQ(static_cast<int>(dpiY), SystemDpi());
}

// The first layout is at the monitor's density. Windows then announces the form's density as it
// moves to another monitor, and showing the form, as a click on a command does, must keep it.
TEST(ScreenDensity, OnWindows81ShowingAFormKeepsTheDensityWindowsAnnounced)
{
    TDensityFunctions windows81;
    windows81.getDpiForMonitor = MonitorAt120Dpi;
    const MadeForm form(windows81);
    HWND edit = form->Edit.Handle();
    const auto clientWidth = [&] {
        return MulDiv(kClientWidth, MeasureFont(FontOf(edit)).averageWidth,
                      TLayoutScale::kDesign.averageWidth);
    };
    EXPECT_EQ(FontHeight(edit), MulDiv(-11, 120, 96));
    EXPECT_EQ(ClientRect(form->Handle()).right, clientWidth());

    RECT suggested{100, 80, 700, 480};
    SendMessageW(form->Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&suggested));
    ASSERT_EQ(FontHeight(edit), MulDiv(-11, 144, 96));
    const RECT announced = ClientRect(form->Handle());
    EXPECT_EQ(announced.right, clientWidth());

    for (int shown = 1; shown <= 2; ++shown) {
        SCOPED_TRACE(testing::Message() << "shown " << shown << " times");
        form->Show();
        EXPECT_EQ(FontHeight(edit), MulDiv(-11, 144, 96));
        const RECT client = ClientRect(form->Handle());
        EXPECT_EQ(client.right, announced.right);
        EXPECT_EQ(client.bottom, announced.bottom);
        form->Hide();
    }
}

// The height of the status-bar font the user chose, for 96 dpi.
int chosenStatusFontHeight = 0;

// The system's metrics, with the status-bar font the user chose, at `dpi`.
BOOL WINAPI MetricsWithChosenStatusFont(UINT action, UINT param, void* data, UINT winIni, UINT dpi)
{
    if (!SystemParametersInfoW(action, param, data, winIni)) {
        return FALSE;
    }
    if (action == SPI_GETNONCLIENTMETRICS) {
        static_cast<NONCLIENTMETRICSW*>(data)->lfStatusFont.lfHeight =
            MulDiv(chosenStatusFontHeight, static_cast<int>(dpi), 96);
    }
    return TRUE;
}

// Windows' larger text sizes enlarge the status-bar font and leave the form's own alone: the bar
// grows with its font, below the rest of the layout, which keeps its place.
TEST(ScreenDensity, StatusBarTakesTheHeightOfItsOwnFont)
{
    TDensityFunctions functions = SystemDensityFunctions();
    functions.systemParametersInfoForDpi = MetricsWithChosenStatusFont;
    chosenStatusFontHeight = -22;
    const MadeForm form(functions);
    HWND bar = form->StatusBar.Handle();
    const int dpi = WindowDpi(form->Handle());
    const int textHeight = MeasureFont(FontOf(form->Edit.Handle())).textHeight;
    const auto y = [&](int designed) {
        return MulDiv(designed, textHeight, TLayoutScale::kDesign.textHeight);
    };

    for (const int chosen : {-22, -11}) {
        SCOPED_TRACE(testing::Message() << "status-bar font " << chosen);
        if (chosen != chosenStatusFontHeight) {
            chosenStatusFontHeight = chosen;
            SendMessageW(form->Handle(), WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS, 0);
        }
        ASSERT_EQ(FontHeight(bar), MulDiv(chosen, dpi, 96));
        // Its text and 6 rows more, as designed: a bar 19 high for text 13 high.
        const int height = std::max(y(kStatusBarHeight), MeasureFont(FontOf(bar)).textHeight + 6);
        const RECT client = ClientRect(form->Handle());
        const RECT r = ChildRect(bar);
        EXPECT_EQ(r.bottom - r.top, height);
        EXPECT_EQ(r.top, y(kClientHeight) - y(kStatusBarHeight));
        EXPECT_EQ(r.bottom, client.bottom);
        EXPECT_EQ(r.right - r.left, client.right);
        if (chosen == -22) {
            EXPECT_GT(height, y(kStatusBarHeight))
                << "a font that needs no taller bar shows nothing";
        }
    }
}

}  // namespace

}  // namespace toolkit
