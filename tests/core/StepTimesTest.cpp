#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/StepTimes.h"

namespace {
void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
} // namespace

// A part entered inside another pauses it: the outer part holds only its own
// time, calls are counted, parts keep the order they were first entered in,
// and the parts add up to no more than the whole.
TEST(StepTimes, NestedPartsHoldOnlyTheirOwnTime) {
    StepTimes times;
    times.reset();
    for (int round = 0; round < 2; ++round) {
        StepTimes::Scope outer(times, "compiler");
        StepTimes::Scope inner(times, "module libraries");
        sleepMs(30);
    }
    {
        StepTimes::Scope later(times, "interface");
        sleepMs(5);
    }
    ASSERT_EQ(times.parts().size(), 3u);
    EXPECT_EQ(times.parts()[0].name, "compiler");
    EXPECT_EQ(times.parts()[1].name, "module libraries");
    EXPECT_EQ(times.parts()[2].name, "interface");
    EXPECT_EQ(times.parts()[0].calls, 2);
    EXPECT_EQ(times.parts()[1].calls, 2);
    EXPECT_GE(times.msOf("module libraries"), 60.0);
    EXPECT_LT(times.msOf("compiler"), 30.0); // the sleeps went to the inner part
    EXPECT_GE(times.msOf("interface"), 5.0);
    EXPECT_EQ(times.msOf("never"), 0.0);
    EXPECT_FALSE(times.open());
    double sum = 0;
    for (const StepTimes::Part& p : times.parts())
        sum += p.ms;
    EXPECT_LE(sum, times.elapsedMs());
}

// Nothing counts before reset, after stop, or on another thread (a log line
// written by the network thread during start-up); leaving with nothing open
// does nothing; stop closes what is open; reset forgets every part.
TEST(StepTimes, CountsOnlyWhileRunningOnItsThread) {
    StepTimes times;
    times.enter("before");
    EXPECT_TRUE(times.parts().empty());
    times.reset();
    times.leave();
    times.enter("a");
    EXPECT_TRUE(times.open());
    std::thread([&times] { StepTimes::Scope other(times, "other thread"); }).join();
    EXPECT_EQ(times.parts().size(), 1u);
    times.stop();
    EXPECT_FALSE(times.open());
    { StepTimes::Scope after(times, "after"); }
    times.leave();
    ASSERT_EQ(times.parts().size(), 1u);
    EXPECT_EQ(times.parts()[0].calls, 1);
    times.reset();
    EXPECT_TRUE(times.parts().empty());
    EXPECT_FALSE(times.open());
}
