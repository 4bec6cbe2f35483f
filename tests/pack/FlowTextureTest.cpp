// WARP inside the engine: given a size in the module list it is drawn into a
// render target of the pool, keeps its flow there from frame to frame, and a
// module above it reads that flow as its input texture (COLORMAP here). The
// scene lies in an installation of its own that shares the built one's
// module libraries, headers and textures.
#include "tools/render/PackRig.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kScene = R"(scene
(
  "name" = "Flow as a texture";
  background bg();
  scope sc(bg);
  warp w(sc) 128, 128;
  colormap cm(w);
)
void init() {
  bg.red = 0.0; bg.green = 0.0; bg.blue = 0.0; bg.red2 = 0.0; bg.green2 = 0.0; bg.blue2 = 0.0;
  sc.mode = 2; sc.spread = 0.2; sc.amplitude = 0.05; sc.thickness = 2.0; sc.alpha = 1.0;
  sc.red = 1.0; sc.green = 1.0; sc.blue = 1.0; sc.red2 = 1.0; sc.green2 = 1.0; sc.blue2 = 1.0;
  w.zoom = 1.05; w.decay = 0.97; w.red = 1.0; w.green = 1.0; w.blue = 1.0;
  cm.stops = 2; cm.alpha = 1.0;
  cm.red1 = 0.0; cm.green1 = 0.0; cm.blue1 = 1.0;
  cm.red2 = 1.0; cm.green2 = 0.0; cm.blue2 = 0.0;
}
void render() { }
)";

struct Counts {
    int red = 0, blue = 0, green = 0; // pixels mostly red, mostly blue, with any green
};
Counts count(const std::vector<unsigned char>& rgb) {
    Counts c;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        if (rgb[i] > 128 && rgb[i] > rgb[i + 2]) ++c.red;
        if (rgb[i + 2] > 128 && rgb[i + 2] > rgb[i]) ++c.blue;
        if (rgb[i + 1] > 8) ++c.green;
    }
    return c;
}

TEST(FlowTexture, ModulesAboveWarpReadItsFlowAsATexture) {
    const fs::path built = ZELT_INSTALL_TREE;
    TempDir dir;
    const fs::path root = dir.path();
    fs::create_directory_symlink(built / "dll", root / "dll");
    fs::create_directories(root / "data" / "predefine");
    fs::create_symlink(built / "data" / "native.zelt", root / "data" / "native.zelt");
    fs::create_directory_symlink(built / "data" / "tex", root / "data" / "tex");
    dir.write("data/predefine/flow.zelt", kScene);

    PackRig rig(dir.path(), 96, 96);
    ASSERT_TRUE(rig.ok());
    PackMusic music(ZELT_INSTALL_TREE "/data/music/demo.wav");
    rig.load("flow.zelt");
    ASSERT_EQ(rig.sceneCount(), 1);
    double clock = 3.0;
    std::vector<Counts> seen;
    for (int frame = 1; frame <= 60; ++frame) {
        rig.frame(music.at(clock), 1.0f / 60.0f);
        clock += 1.0 / 60.0;
        if (frame == 2 || frame == 60) seen.push_back(count(rig.pixels()));
    }
    const int pixels = 96 * 96;
    for (const Counts& c : seen) {
        // Every pixel lies on the gradient from blue to red: the flow went
        // through COLORMAP, which draws nothing without its input texture.
        EXPECT_EQ(c.green, 0);
        EXPECT_GT(c.blue, pixels / 4);
        EXPECT_GT(c.red, 0);
    }
    // The ring's light has been carried outwards by the zoom, frame after
    // frame: the flow lives on in its render target.
    EXPECT_GT(seen[1].red, 2 * seen[0].red);
}

} // namespace
