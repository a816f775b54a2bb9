#include "toolkit/message_loop.h"

#include <gtest/gtest.h>

#include <vector>

namespace toolkit {

namespace {

using toolkit::RunMessageLoop;

// Plays a fixed row of GetMessage results and counts what the loop makes of them.
struct Script {
    std::vector<int> results;
    std::size_t next = 0;
    int handled = 0;
    int failures = 0;
    int calls = 0;

    void Run()
    {
        RunMessageLoop(
            [this] {
                ++calls;
                // Past the end of the script GetMessage keeps failing, as it does for a bad
                // argument: a loop that went on would never stop.
                if (calls > 1000) {
                    return 0;
                }
                return next < results.size() ? results[next++] : -1;
            },
            [this] { ++handled; }, [this] { ++failures; });
    }
};

TEST(MessageLoop, HandlesEveryMessageUntilTheQuitMessage)
{
    Script script{{1, 1, 1, 0, 1}};
    script.Run();
    EXPECT_EQ(script.handled, 3);
    EXPECT_EQ(script.failures, 0);
    EXPECT_EQ(script.calls, 4);
}

TEST(MessageLoop, FailureOfGetMessageIsReportedOnceAndEndsTheLoop)
{
    Script script{{1, 1, -1}};
    script.Run();
    EXPECT_EQ(script.handled, 2);
    EXPECT_EQ(script.failures, 1);
    EXPECT_EQ(script.calls, 3);
}

}  // namespace

}  // namespace toolkit
