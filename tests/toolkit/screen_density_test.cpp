#include "toolkit/screen_density.h"

#include <windows.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace toolkit {

namespace {

// Before Windows 10 (1607) there is one density, the system's, and the per-monitor functions are
// missing. Without them the answers for the system's density must be the same, and the
// status-bar font must still grow with another density.
TEST(ScreenDensity, WithoutThePerMonitorFunctionsTheSystemsDensityServes)
{
    const TDensityFunctions& perMonitor = SystemDensityFunctions();
    if (perMonitor.getDpiForWindow == nullptr || perMonitor.adjustWindowRectExForDpi == nullptr ||
        perMonitor.systemParametersInfoForDpi == nullptr) {
        GTEST_SKIP() << "this Windows has no per-monitor functions to compare with";
    }
    const TDensityFunctions none{};
    HDC screen = GetDC(nullptr);
    const int systemDpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);

    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WindowDpi(window, none), systemDpi);
    EXPECT_EQ(WindowDpi(window, perMonitor), systemDpi);
    DestroyWindow(window);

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

}  // namespace

}  // namespace toolkit
