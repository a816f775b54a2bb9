#include "toolkit/screen_density.h"

namespace toolkit {
namespace {

template <class Function>
Function Lookup(HMODULE module, const char* name) noexcept
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The one density of a Windows without per-monitor densities, and the one the system metrics
// are given at on any Windows.
int SystemDpi() noexcept
{
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) {
        return kDesignDpi;
    }
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kDesignDpi;
}

}  // namespace

const TDensityFunctions& SystemDensityFunctions() noexcept
{
    static const TDensityFunctions functions = [] {
        TDensityFunctions found;
        if (HMODULE user = GetModuleHandleW(L"user32.dll")) {
            found.getDpiForWindow =
                Lookup<decltype(found.getDpiForWindow)>(user, "GetDpiForWindow");
            found.adjustWindowRectExForDpi =
                Lookup<decltype(found.adjustWindowRectExForDpi)>(user, "AdjustWindowRectExForDpi");
            found.systemParametersInfoForDpi = Lookup<decltype(found.systemParametersInfoForDpi)>(
                user, "SystemParametersInfoForDpi");
        }
        // Not loaded by the program otherwise, and only ever from the system's directory.
        if (HMODULE shellCore =
                LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
            found.getDpiForMonitor =
                Lookup<decltype(found.getDpiForMonitor)>(shellCore, "GetDpiForMonitor");
        }
        return found;
    }();
    return functions;
}

int WindowDpi(HWND window, const TDensityFunctions& functions) noexcept
{
    if (functions.getDpiForWindow != nullptr && window != nullptr) {
        if (const UINT dpi = functions.getDpiForWindow(window); dpi > 0) {
            return static_cast<int>(dpi);
        }
    }
    if (functions.getDpiForMonitor != nullptr && window != nullptr) {
        UINT dpiX = 0;
        UINT dpiY = 0;
        if (SUCCEEDED(
                functions.getDpiForMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST),
                                           kEffectiveDpi, &dpiX, &dpiY)) &&
            dpiY > 0) {
            return static_cast<int>(dpiY);
        }
    }
    return SystemDpi();
}

SIZE FrameSize(SIZE client, DWORD style, DWORD exStyle, int dpi,
               const TDensityFunctions& functions) noexcept
{
    RECT frame{0, 0, client.cx, client.cy};
    if (functions.adjustWindowRectExForDpi == nullptr ||
        !functions.adjustWindowRectExForDpi(&frame, style, FALSE, exStyle,
                                            static_cast<UINT>(dpi))) {
        // The frame as drawn at the system's density: the only one there is where the function
        // is missing.
        frame = {0, 0, client.cx, client.cy};
        AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    }
    return {frame.right - frame.left, frame.bottom - frame.top};
}

std::optional<LOGFONTW> StatusFont(int dpi, const TDensityFunctions& functions) noexcept
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (functions.systemParametersInfoForDpi != nullptr &&
        functions.systemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0,
                                             static_cast<UINT>(dpi))) {
        return metrics.lfStatusFont;
    }
    // Given at the system's density, and grown in proportion for another.
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        return std::nullopt;
    }
    LOGFONTW font = metrics.lfStatusFont;
    font.lfHeight = MulDiv(font.lfHeight, dpi, SystemDpi());
    return font;
}

}  // namespace toolkit
