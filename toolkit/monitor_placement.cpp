#include "toolkit/monitor_placement.h"

#include <algorithm>

namespace toolkit {
namespace {

// The start of a span of `size` at `wanted`, kept within [low, high): first clear of the far
// end, then, winning where the span is too large, clear of the near one.
int Clamp(int wanted, int size, int low, int high) noexcept
{
    return std::max(low, std::min(wanted, high - size));
}

}  // namespace

TPoint PlaceOnMonitor(const TRect& window, const TRect& fromWork, const TRect& toWork) noexcept
{
    const int left = toWork.left + (window.left - fromWork.left);
    const int top = toWork.top + (window.top - fromWork.top);
    return {Clamp(left, window.Width(), toWork.left, toWork.right),
            Clamp(top, window.Height(), toWork.top, toWork.bottom)};
}

}  // namespace toolkit
