#pragma once

// Where a window goes when it follows the user to another monitor. Plain arithmetic on
// rectangles, with no window behind it, so that it is tested on every platform.
namespace toolkit {

// A rectangle as Windows gives one: right and bottom lie just outside it.
struct TRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    [[nodiscard]] constexpr int Width() const noexcept { return right - left; }
    [[nodiscard]] constexpr int Height() const noexcept { return bottom - top; }
    constexpr bool operator==(const TRect&) const noexcept = default;
};

struct TPoint {
    int x = 0;
    int y = 0;
    constexpr bool operator==(const TPoint&) const noexcept = default;
};

// The top left corner for `window`, now on the monitor with work area `fromWork`, on the one
// with work area `toWork`: the same offset from the work area's top left corner, then moved
// back as little as needed to lie within the target work area. A window larger than that area
// keeps its top left corner in it. Work areas on both sides, so that a task bar on either
// monitor, on any edge, is neither covered nor counted into the offset.
[[nodiscard]] TPoint PlaceOnMonitor(const TRect& window, const TRect& fromWork,
                                    const TRect& toWork) noexcept;

}  // namespace toolkit
