#include "toolkit/monitor_placement.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/table_rows.h"

namespace toolkit {

using tests::RowName;

namespace {

using toolkit::PlaceOnMonitor;
using toolkit::TPoint;
using toolkit::TRect;

// Two monitors side by side: a 1920x1080 one at the origin and a 1280x1024 one to its right.
// Their work areas leave out a task bar of 40 pixels on the edge each row names.
constexpr TRect kLeftScreen{0, 0, 1920, 1080};
constexpr TRect kRightScreen{1920, 0, 3200, 1024};

constexpr TRect Without(TRect screen, char edge)
{
    switch (edge) {
    case 'L':
        screen.left += 40;
        break;
    case 'T':
        screen.top += 40;
        break;
    case 'R':
        screen.right -= 40;
        break;
    case 'B':
        screen.bottom -= 40;
        break;
    default:
        break;
    }
    return screen;
}

struct PlacementRow {
    const char* name;
    TRect window;
    TRect fromWork;
    TRect toWork;
    TPoint expected;

    friend void PrintTo(const PlacementRow& row, std::ostream* os) { *os << row.name; }
};

class MonitorPlacement : public testing::TestWithParam<PlacementRow> {};

TEST_P(MonitorPlacement, KeepsTheOffsetWithinTheTargetWorkArea)
{
    const PlacementRow& row = GetParam();
    EXPECT_EQ(PlaceOnMonitor(row.window, row.fromWork, row.toWork), row.expected);
}

// A 400x300 window 100 pixels right of and 50 below the work area's corner, unless a row says
// otherwise.
INSTANTIATE_TEST_SUITE_P(
    Toolkit, MonitorPlacement,
    testing::Values(
        PlacementRow{"NoTaskBars", {100, 50, 500, 350}, kLeftScreen, kRightScreen, {2020, 50}},
        // A task bar on the source's left or top moves its work area's corner; the offset is
        // counted from that corner, not from the screen's.
        PlacementRow{"TaskBarLeftOnTheSource",
                     {140, 50, 540, 350},
                     Without(kLeftScreen, 'L'),
                     kRightScreen,
                     {2020, 50}},
        PlacementRow{"TaskBarTopOnTheSource",
                     {100, 90, 500, 390},
                     Without(kLeftScreen, 'T'),
                     kRightScreen,
                     {2020, 50}},
        PlacementRow{"TaskBarLeftOnTheTarget",
                     {100, 50, 500, 350},
                     kLeftScreen,
                     Without(kRightScreen, 'L'),
                     {2060, 50}},
        PlacementRow{"TaskBarTopOnTheTarget",
                     {100, 50, 500, 350},
                     kLeftScreen,
                     Without(kRightScreen, 'T'),
                     {2020, 90}},
        // Near the far edges of a larger source, the window is pulled back onto the smaller
        // target, clear of its task bar.
        PlacementRow{"PulledInFromTheRightPastATaskBar",
                     {1500, 50, 1900, 350},
                     kLeftScreen,
                     Without(kRightScreen, 'R'),
                     {2760, 50}},
        PlacementRow{"PulledUpAboveABottomTaskBar",
                     {100, 1000, 500, 1300},
                     kLeftScreen,
                     Without(kRightScreen, 'B'),
                     {2020, 684}},
        PlacementRow{"PulledIntoTheCorner",
                     {1800, 1000, 2200, 1300},
                     Without(kLeftScreen, 'B'),
                     Without(kRightScreen, 'R'),
                     {2760, 724}},
        // Back from the smaller monitor to the larger one, leftwards.
        PlacementRow{"BackToALargerMonitorOnTheLeft",
                     {2020, 50, 2420, 350},
                     kRightScreen,
                     Without(kLeftScreen, 'L'),
                     {140, 50}},
        // A monitor above another, with negative coordinates.
        PlacementRow{
            "MonitorAbove", {100, 50, 500, 350}, kLeftScreen, {0, -1024, 1280, 0}, {100, -974}},
        // Larger than the target's work area: the top left corner stays in it.
        PlacementRow{"LargerThanTheTarget",
                     {0, 0, 1600, 1100},
                     kLeftScreen,
                     Without(kRightScreen, 'T'),
                     {1920, 40}}),
    RowName());

}  // namespace

}  // namespace toolkit
