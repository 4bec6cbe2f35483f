/*
 * Exercises the three core containers through their public calls. StrMap folds keys to lower case,
 * indexes them from the greatest key down, blanks prefixed keys and cuts keys at 1023 characters.
 * PtrArray grows in 32-slot steps, searches, and throws ZeltException on an out-of-range removal.
 * IntArray's zero appends are checked against the capacity reached by single adds. Every test
 * builds its own containers, so no state is shared between tests.
 */
#include "core/IntArray.h"
#include "core/PtrArray.h"
#include "core/StrMap.h"
#include "core/ZeltException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads keys by index from 0 to getCount()-1, so the vector shows the map's index order rather
// than the insertion order.
std::vector<std::string> keysInIndexOrder(const StrMap& m) {
    std::vector<std::string> keys;
    for (int i = 0; i < m.getCount(); ++i)
        keys.emplace_back(m.getKey(i));
    return keys;
}

TEST(StrMap, FoldsKeysToLowerCase) {
    StrMap m;
    m.set("Gl/FullScreen", "1");
    ASSERT_STREQ(m.get("GL/FULLSCREEN"), "1");
    EXPECT_STREQ(m.getKey(0), "gl/fullscreen");
    // A key that was never set gives nullptr, not an empty string.
    EXPECT_EQ(m.get("gl/other"), nullptr);
}

TEST(StrMap, IndexRunsInDescendingKeyOrder) {
    StrMap m;
    m.set("a", "1");
    m.set("c", "3");
    m.set("b", "2");
    // The keys were inserted as a, c, b but come back as c, b, a: index 0 holds the greatest key.
    EXPECT_EQ(keysInIndexOrder(m), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_STREQ(m.getValue(1), "2");
    // Index 3 is one past the last of three entries and -1 is below zero, and both give nullptr
    // instead of failing.
    EXPECT_EQ(m.getKey(3), nullptr);
    EXPECT_EQ(m.getValue(-1), nullptr);
}

TEST(StrMap, ReplacingKeepsCount) {
    StrMap m;
    m.set("k", "old");
    // "K" folds to the same key as "k", so the value is replaced, and may grow longer, while the
    // count stays at 1.
    m.set("K", "new value that is longer");
    EXPECT_EQ(m.getCount(), 1);
    EXPECT_STREQ(m.get("k"), "new value that is longer");
}

TEST(StrMap, SetPrefixChangesOnlyMatchingKeys) {
    struct Case {
        const char* prefix;
        std::vector<std::string> expected; // values of ab_1, abc, xab
    } cases[] = {
        {"ab", {"", "", "3"}},
        {"AB_", {"", "2", "3"}},
        {"", {"", "", ""}},
        {"zz", {"1", "2", "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        StrMap m;
        m.set("ab_1", "1");
        m.set("abc", "2");
        m.set("xab", "3");
        // An empty value blanks every key that starts with the folded prefix and adds no key. "ab"
        // hits ab_1 and abc but not xab, and "AB_" folds to "ab_" and hits only ab_1. The empty
        // prefix matches all three keys and "zz" matches none.
        m.setPrefix(c.prefix, "");
        EXPECT_EQ(m.getCount(), 3);
        EXPECT_EQ((std::vector<std::string>{m.get("ab_1"), m.get("abc"), m.get("xab")}), c.expected);
    }
}

TEST(StrMap, LongSortedMapsAndLongKeys) {
    StrMap m;
    for (int i = 0; i < 8000; ++i) { // list-shaped tree
        char key[16];
        // Zero padding makes each new key greater than every key before it, so index 0 ends up
        // holding the last one, k007999.
        std::snprintf(key, sizeof key, "k%06d", i);
        m.set(key, "v");
    }
    EXPECT_EQ(m.getCount(), 8000);
    EXPECT_STREQ(m.getKey(0), "k007999");
    m.clear();
    EXPECT_EQ(m.getCount(), 0);

    std::string longKey(3000, 'Q');
    m.set(longKey.c_str(), "x");
    // The 3000-character key is stored folded and cut to 1023 characters, and get with the uncut
    // key still finds it.
    EXPECT_EQ(std::string(m.getKey(0)), std::string(1023, 'q'));
    EXPECT_STREQ(m.get(longKey.c_str()), "x");
}

TEST(PtrArray, GrowsBy32AndFinds) {
    PtrArray a;
    // A new array starts with 32 slots, and the 33rd add raises the capacity to 64.
    EXPECT_EQ(a.getCapacity(), 32);
    std::vector<int> objects(40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(a.add(&objects[i]), i);
    EXPECT_EQ(a.getCapacity(), 64);
    EXPECT_EQ(a.find(&objects[33]), 33);
    // A pointer that was never added gives -1.
    EXPECT_EQ(a.find(nullptr), -1);
    // resize(10) keeps the first ten entries. removeAt(0) then shifts the rest down by one.
    a.resize(10);
    EXPECT_EQ(a.getCount(), 10);
    EXPECT_EQ(a.get(9), &objects[9]);
    a.removeAt(0);
    EXPECT_EQ(a.getCount(), 9);
    EXPECT_EQ(a.get(0), &objects[1]);
}

TEST(PtrArray, OutOfBoundsRemovalThrows) {
    PtrArray a;
    int x;
    a.add(&x);
    // -1, the count 1 and 7 all lie outside the only valid index 0. Each throws with its index in
    // the text and leaves the one entry in place.
    for (int index : {-1, 1, 7}) {
        SCOPED_TRACE(index);
        try {
            a.removeAt(index);
            FAIL();
        } catch (const ZeltException& e) {
            EXPECT_EQ(std::string(e.text()), "Out of bounds removal " + std::to_string(index));
        }
    }
    EXPECT_EQ(a.getCount(), 1);
}

// Appending n zeros grows the capacity in the same 32-word steps as n single
// adds, keeps what was there and zeroes exactly the new words.
TEST(IntArray, AppendingZerosGrowsInTheStepsOfSingleAdds) {
    struct Case {
        int before;   // words added first (all 7)
        int capacity; // resize to this first (-1: leave it)
        int zeros;
    } cases[] = {{0, -1, 0}, {0, -1, 32}, {1, -1, 31}, {1, -1, 32}, {5, -1, 100},
                 {0, 0, 1},  {3, 3, 1},   {3, 40, 37}, {3, 40, 38}, {33, -1, 2057}};
    for (const Case& c : cases) {
        IntArray zeros, single;
        // Each case runs on a twin array fed the same zeros one add at a time, so no growth
        // formula is written into the test.
        for (IntArray* a : {&zeros, &single}) {
            for (int i = 0; i < c.before; ++i)
                a->add(7);
            // resize sets the capacity and cuts the count only when the count is larger. {3, 3, 1}
            // starts full, so one zero must grow it, and {0, 0, 1} grows from zero. {3, 40, 37}
            // fills exactly 40 and {3, 40, 38} goes one past.
            if (c.capacity >= 0) a->resize(c.capacity);
        }
        zeros.addZeros(c.zeros);
        for (int i = 0; i < c.zeros; ++i)
            single.add(0);
        SCOPED_TRACE(std::to_string(c.before) + " + " + std::to_string(c.zeros));
        ASSERT_EQ(zeros.getCount(), c.before + c.zeros);
        EXPECT_EQ(zeros.getCapacity(), single.getCapacity());
        for (int i = 0; i < zeros.getCount(); ++i)
            ASSERT_EQ(zeros.get(i), i < c.before ? 7 : 0) << i;
    }
}

TEST(IntArray, AppendsZerosRemovesAndIgnoresBadIndex) {
    IntArray a;
    a.add(5);
    a.addZeros(40);
    EXPECT_EQ(a.getCount(), 41);
    // 1 + 40 = 41 entries pass 32 once, so the capacity is 64.
    EXPECT_EQ(a.getCapacity(), 64);
    // find returns the first match, and index 1 is the first of the appended zeros.
    EXPECT_EQ(a.find(0), 1);
    EXPECT_EQ(a.find(9), -1);
    // Unlike PtrArray, bad indexes here are ignored without a throw, and the count stays at 41.
    a.removeAt(-1);
    a.removeAt(41);
    EXPECT_EQ(a.getCount(), 41);
    a.removeAt(0);
    EXPECT_EQ(a.get(0), 0);
    a.resize(0);
    EXPECT_EQ(a.getCount(), 0);
    EXPECT_EQ(a.add(3), 0); // grows again from zero capacity
    EXPECT_EQ(a.get(0), 3);
}

} // namespace
