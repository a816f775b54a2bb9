#include "toolkit/busy_cursor.h"

#include <windows.h>

#include <stdexcept>

#include <gtest/gtest.h>

namespace toolkit {

namespace {

TEST(BusyCursor, ShowsTheWaitCursorAndBringsBackThePreviousOneHoweverTheCommandEnds)
{
    HCURSOR const cross = LoadCursorW(nullptr, IDC_CROSS);
    HCURSOR const wait = LoadCursorW(nullptr, IDC_WAIT);
    SetCursor(cross);
    {
        const toolkit::TBusyCursor busy;
        EXPECT_EQ(GetCursor(), wait);
    }
    EXPECT_EQ(GetCursor(), cross);

    try {
        const toolkit::TBusyCursor busy;
        EXPECT_EQ(GetCursor(), wait);
        throw std::runtime_error("the command failed");
    } catch (const std::runtime_error&) {
        EXPECT_EQ(GetCursor(), cross);
    }
}

}  // namespace

}  // namespace toolkit
