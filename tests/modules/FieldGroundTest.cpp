// FIELD's ground cut without GL: the ground it leaves out is ground that the
// row in front really hides, and a wall in front hides what it should.
#include "modules/FieldGround.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using zk::FieldGrid;

struct Field {
    FieldGrid grid{48, 64, 4.0f, 8.0f};
    std::vector<float> values = std::vector<float>(48 * 64, 0.0f);
    float& at(int r, int c) { return values[static_cast<size_t>(r * 64 + c)]; }
    std::vector<float> cut(int r, const float eye[3], float height) {
        std::vector<float> bottom(64, -1.0f);
        auto value = [&](int row, int c) { return at(row, c); };
        zk::fieldHiddenGround(grid, r, 1, eye, value, height, bottom.data());
        return bottom;
    }
    // True when the line from the eye to (x(c), y, z(r)) meets row r - 1's
    // ground: its plane crossed inside the field at or under the ridge.
    bool hidden(int r, int c, float y, const float eye[3], float height) {
        const float share = (eye[2] - grid.z(r - 1)) / (eye[2] - grid.z(r));
        const float px = eye[0] + share * (grid.x(c) - eye[0]);
        const float py = eye[1] + share * (y - eye[1]);
        if (px < grid.x(0) || px > grid.x(grid.columns - 1)) return false;
        const float step = grid.width / (grid.columns - 1);
        const float u = (px - grid.x(0)) / step;
        int k = static_cast<int>(u);
        if (k > grid.columns - 2) k = grid.columns - 2;
        const float f = u - k;
        const float ridge = (at(r - 1, k) * (1.0f - f) + at(r - 1, k + 1) * f) * height;
        return py <= ridge + 1e-4f;
    }
};

TEST(FieldGround, AFlatFieldHidesNothing) {
    Field f;
    const float eye[3] = {0.0f, 1.0f, 1.2f};
    for (int r = 0; r < 48; r += 7)
        for (float b : f.cut(r, eye, 2.0f))
            EXPECT_EQ(b, 0.0f) << r;
}

TEST(FieldGround, AWallInFrontHidesTheLowerRowBehindIt) {
    Field f;
    for (int c = 0; c < 64; ++c) {
        f.at(10, c) = 1.0f; // the wall
        f.at(11, c) = 0.5f;
    }
    const float eye[3] = {0.0f, 0.4f, 1.2f}; // below the wall's top
    const std::vector<float> bottom = f.cut(11, eye, 1.0f);
    for (int c = 0; c < 64; ++c)
        EXPECT_FLOAT_EQ(bottom[c], 0.5f) << c; // all of its ground, up to its ridge
    // A wall only a little higher, seen from high above, hides only the lower
    // part of the row behind it.
    for (int c = 0; c < 64; ++c)
        f.at(10, c) = 0.55f;
    const float high[3] = {0.0f, 6.0f, 1.2f};
    const std::vector<float> seen = f.cut(11, high, 1.0f);
    for (int c = 0; c < 64; ++c) {
        EXPECT_GT(seen[c], 0.1f) << c;
        EXPECT_LT(seen[c], 0.4f) << c;
    }
}

// Random fields seen from the cameras the module uses: whatever is cut is
// hidden, just under the cut and half way down.
TEST(FieldGround, WhatIsCutIsHidden) {
    uint32_t seed = 12345;
    auto random = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    const float eyes[][3] = {{0.0f, 1.0f, 1.2f}, {0.3f, 0.6f, 1.5f}, {-0.8f, 2.5f, 0.6f}};
    int cut = 0;
    for (int round = 0; round < 6; ++round) {
        Field f;
        for (float& v : f.values)
            v = random() * random();
        const float height = 0.5f + random();
        for (const auto& eye : eyes) {
            for (int r = 1; r < 48; ++r) {
                const std::vector<float> bottom = f.cut(r, eye, height);
                for (int c = 0; c < 64; ++c) {
                    ASSERT_LE(bottom[c], f.at(r, c) * height + 1e-5f);
                    if (bottom[c] <= 0.0f) continue;
                    ++cut;
                    EXPECT_TRUE(f.hidden(r, c, bottom[c] - 1e-3f, eye, height))
                        << round << " " << r << " " << c;
                    EXPECT_TRUE(f.hidden(r, c, bottom[c] * 0.5f, eye, height))
                        << round << " " << r << " " << c;
                }
            }
        }
    }
    EXPECT_GT(cut, 1000); // the cut does its work
}

} // namespace
