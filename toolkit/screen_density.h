#pragma once

#include <windows.h>

#include <optional>

// The density of the screen a window is on, and what Windows measures at a density other than the
// system's. Each monitor has a density of its own from Windows 8.1 on: Windows 8.1 and Windows 10
// before 1607 tell it for the monitor, later ones for the window, and only Windows 10 (1607) and
// later measure the frame and the system's fonts at another density than the system's. The
// functions are looked up at run time; where this Windows lacks one, the system's density and
// its measures take its place, and before Windows 8.1 that one density holds for every window.
namespace toolkit {

// The density a layout in pixels is designed for.
inline constexpr int kDesignDpi = USER_DEFAULT_SCREEN_DPI;

// Sent by Windows 10 (1703) and later before WM_DPICHANGED, to ask the size a window wants at the
// new density; named only from WINVER 0x0605, above the Windows 7 the program is built for.
inline constexpr UINT kGetDpiScaledSize = 0x02E4;

// MONITOR_DPI_TYPE's MDT_EFFECTIVE_DPI of Windows 8.1, named only from WINVER 0x0603: the density
// the user chose for the monitor, which windows aware of each monitor's density are drawn at.
inline constexpr int kEffectiveDpi = 0;

// The per-monitor functions of the running Windows; an absent one is null.
struct TDensityFunctions {
    UINT(WINAPI* getDpiForWindow)(HWND) = nullptr;
    // shcore.dll's, from Windows 8.1 on.
    HRESULT(WINAPI* getDpiForMonitor)(HMONITOR, int, UINT*, UINT*) = nullptr;
    BOOL(WINAPI* adjustWindowRectExForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
    BOOL(WINAPI* systemParametersInfoForDpi)(UINT, UINT, void*, UINT, UINT) = nullptr;
};

// Those of this Windows, looked up once.
[[nodiscard]] const TDensityFunctions& SystemDensityFunctions() noexcept;

// The window's density as Windows 10 (1607) and later tell it, else that of the monitor it is on
// as Windows 8.1 tells it, else the system's.
[[nodiscard]] int WindowDpi(HWND window,
                            const TDensityFunctions& functions = SystemDensityFunctions()) noexcept;

// The outer size of a window of these styles with a client area of `client` at `dpi`.
[[nodiscard]] SIZE FrameSize(
    SIZE client, DWORD style, DWORD exStyle, int dpi,
    const TDensityFunctions& functions = SystemDensityFunctions()) noexcept;

// The system's status-bar font, as Windows gives it to a window at `dpi`; nothing when the system
// does not tell it.
[[nodiscard]] std::optional<LOGFONTW> StatusFont(
    int dpi, const TDensityFunctions& functions = SystemDensityFunctions()) noexcept;

}  // namespace toolkit
