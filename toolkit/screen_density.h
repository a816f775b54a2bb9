#pragma once

#include <windows.h>

#include <optional>

// The density of the screen a window is on, and what Windows measures at a density other than the
// system's. Each monitor has a density of its own from Windows 10 (1607) on; the functions that
// tell it are looked up at run time, and where this Windows lacks them the system's one density,
// which then holds for every window, takes their place.
namespace toolkit {

// The density a layout in pixels is designed for.
inline constexpr int kDesignDpi = USER_DEFAULT_SCREEN_DPI;

// Sent by Windows 10 (1703) and later before WM_DPICHANGED, to ask the size a window wants at the
// new density; named only from WINVER 0x0605, above the Windows 7 the program is built for.
inline constexpr UINT kGetDpiScaledSize = 0x02E4;

// The per-monitor functions of the running Windows; an absent one is null.
struct TDensityFunctions {
    UINT(WINAPI* getDpiForWindow)(HWND) = nullptr;
    BOOL(WINAPI* adjustWindowRectExForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
    BOOL(WINAPI* systemParametersInfoForDpi)(UINT, UINT, void*, UINT, UINT) = nullptr;
};

// Those of this Windows, looked up once.
[[nodiscard]] const TDensityFunctions& SystemDensityFunctions() noexcept;

// The density the window is shown at: its monitor's, or the system's.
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
