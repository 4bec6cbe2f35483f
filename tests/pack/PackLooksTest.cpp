// Every scene of the shipped pack, drawn natively through the engine's scene
// objects while the demo music plays: never black, never washed out to a
// white sheet (the fault of additive modules drawing over a render target's
// old picture, and of trails that never fade), and moved by the music.
#include "tools/render/PackRig.h"

#include "scene/SceneObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string kRoot = ZELT_INSTALL_TREE "/";
const float kDt = 1.0f / 60.0f;

struct Look {
    double lit = 0;    // share of pixels brighter than 30 (sum of channels)
    double washed = 0; // share of pixels whose channels all exceed 235
};
Look look(const std::vector<unsigned char>& rgb) {
    Look l;
    const size_t n = rgb.size() / 3;
    for (size_t i = 0; i < n; ++i) {
        const int r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        if (r + g + b > 30) l.lit += 1;
        if (r > 235 && g > 235 && b > 235) l.washed += 1;
    }
    l.lit /= n;
    l.washed /= n;
    return l;
}

double difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    return a.empty() ? 0 : sum / a.size();
}

class PackLooks : public ::testing::TestWithParam<std::string> {};

TEST_P(PackLooks, NeverBlackNeverWashedOutAndMovedByTheMusic) {
    PackRig rig(kRoot, 128, 96);
    ASSERT_TRUE(rig.ok());
    PackMusic music(kRoot + "data/music/demo.wav");
    ASSERT_TRUE(music.fromFile());
    CSceneObject* scene = rig.scene(rig.load(GetParam()));
    ASSERT_NE(scene, nullptr);

    scene->reset();
    for (int k = 0; k < 120; ++k)
        rig.frame(nullptr, kDt, scene);
    const std::vector<unsigned char> quiet = rig.pixels();
    EXPECT_GT(look(quiet).lit, 0.02) << "black in silence";
    scene->end();

    // Twenty seconds of the piece, looked at twice a second: it has a break
    // and its loudest bars.
    scene->reset();
    double clock = 0;
    double moved = 0;
    for (int k = 1; k <= 20 * 60; ++k) {
        rig.frame(music.at(clock), kDt, scene);
        clock += kDt;
        if (k % 30) continue;
        const std::vector<unsigned char> picture = rig.pixels();
        const Look l = look(picture);
        EXPECT_GT(l.lit, 0.02) << "black at " << clock << " s";
        EXPECT_LT(l.washed, 0.2) << "washed out at " << clock << " s";
        moved = std::max(moved, difference(picture, quiet));
    }
    EXPECT_GT(moved, 5.0) << "the music does not move the picture";
    scene->end();
}

INSTANTIATE_TEST_SUITE_P(Scenes, PackLooks, ::testing::ValuesIn(packFiles(kRoot, "scene")),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param.substr(0, info.param.find('.'));
                         });

} // namespace
