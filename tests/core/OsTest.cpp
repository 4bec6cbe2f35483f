#include "core/Os.h"

#include "core/ZeltException.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct Target {
    volatile int32_t* where; // written through
    int result;
};

void fine(void* c) { ++static_cast<Target*>(c)->result; }
// The fault is the point: the undefined-behaviour sanitizer stays out of it.
__attribute__((no_sanitize("undefined"))) void writeThrough(void* c) { *static_cast<Target*>(c)->where = 1; }
void throwsOurs(void*) { throw ZeltException("ours"); }
// A guarded call inside a guarded call: the inner fault stays inside.
void nested(void* c) {
    std::string what;
    static_cast<Target*>(c)->result = os::guardedCall(writeThrough, c, what) ? 1 : 2;
}

TEST(GuardedCallTest, FaultsBecomeAnAnswer) {
    int32_t word = 0;
    Target good{&word, 0};
    std::string what = "untouched";
    EXPECT_TRUE(os::guardedCall(fine, &good, what));
    EXPECT_TRUE(os::guardedCall(writeThrough, &good, what));
    EXPECT_EQ(good.result, 1);
    EXPECT_EQ(word, 1);
    EXPECT_EQ(what, "untouched");

    Target nowhere{nullptr, 0};
    EXPECT_FALSE(os::guardedCall(writeThrough, &nowhere, what));
    EXPECT_EQ(what, "Access Violation");

    // The guard is undone after a fault: a second one is caught as well.
    what.clear();
    EXPECT_FALSE(os::guardedCall(writeThrough, &nowhere, what));
    EXPECT_EQ(what, "Access Violation");

    EXPECT_TRUE(os::guardedCall(nested, &nowhere, what));
    EXPECT_EQ(nowhere.result, 2);
}

TEST(GuardedCallTest, OurExceptionsPassThrough) {
    std::string what;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        try {
            os::guardedCall(throwsOurs, nullptr, what);
            ADD_FAILURE() << "no exception";
        } catch (const ZeltException& e) {
            EXPECT_STREQ(e.text(), "ours");
        }
        // ... and leave no guard behind.
        Target nowhere{nullptr, 0};
        EXPECT_FALSE(os::guardedCall(writeThrough, &nowhere, what));
    }
}

} // namespace
