// The shipped scene pack (data/predefine, whatever it holds) drawn by
// vis_Zelt.dll in the stand-in player with the shipped module libraries and
// textures. Two runs visit every scene, one on silence and one on loud music
// with a heavy beat; the loud one then shows every overlay over a still test
// picture and every fade from a red to a blue test scene, saving each frame
// of the fade. The test scenes (tests/plugin/player/pack) use shipped modules
// only and load from a folder of their own beside the pack.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/plugin/PlayerRun.h"

namespace {

// Frames of a scene before its pictures are saved, and between them.
const int kSettle = 20;
const int kShotGap = 4;
const int kShots = 3;
// Frames in which an overlay shows itself before its picture is saved.
const int kOverlayFrames = 50;
// Frames of each fade that are saved: at 40 ms a frame at least, fades of up
// to 3.6 seconds end within them.
const int kFadeFrames = 90;

struct Pack {
    std::vector<std::string> scenes, fades, overlays; // file names without extension
};

// The pack's entries by kind, from the first word of each file.
Pack readPack(const std::string& dir) {
    Pack pack;
    for (const std::string& name : filesIn(dir, "*.zelt")) {
        HANDLE f = CreateFileA((dir + "\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr);
        char head[64] = {};
        DWORD got = 0;
        if (f != INVALID_HANDLE_VALUE) {
            ReadFile(f, head, sizeof head - 1, &got, nullptr);
            CloseHandle(f);
        }
        std::string word(head);
        word = word.substr(0, word.find_first_of(" \t\r\n("));
        const std::string file = name.substr(0, name.rfind('.'));
        if (word == "scene") pack.scenes.push_back(file);
        if (word == "fade") pack.fades.push_back(file);
        if (word == "overlay") pack.overlays.push_back(file);
    }
    return pack;
}

std::string change(const std::string& scene, const std::string& fade) {
    return "changescene(find([file],[" + scene + "]),find([file],[" + fade + "]))";
}

std::string sceneShot(const std::string& run, const std::string& scene, int k) {
    return run + "_" + scene + "_" + std::to_string(k) + ".png";
}

// Loud music with a heavy beat: a kick four times a second, a hi-hat of noise
// between, and a chord that holds; stereo with the channels a little apart.
std::vector<short> loudMusic(int rate, int seconds) {
    std::vector<short> samples(2 * static_cast<size_t>(rate) * seconds);
    unsigned noise = 12345u;
    const double pi = 3.14159265358979;
    for (size_t i = 0; i < samples.size() / 2; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double beat = std::fmod(t, 0.25);
        const double hat = std::fmod(t + 0.125, 0.25);
        noise = noise * 1664525u + 1013904223u;
        const double n = static_cast<double>(noise >> 16) / 32768.0 - 1.0;
        const double kick = std::exp(-beat / 0.09) * std::sin(2 * pi * (50.0 + 80.0 * std::exp(-beat / 0.03)) * beat);
        const double chord = std::sin(2 * pi * 330 * t) + std::sin(2 * pi * 415 * t) + std::sin(2 * pi * 495 * t);
        const double high = n * std::exp(-hat / 0.04);
        for (int c = 0; c < 2; ++c) {
            double v = 0.55 * kick + 0.1 * chord * (c ? 0.8 : 1.0) + 0.3 * high * (c ? 1.0 : 0.7);
            v = std::max(-1.0, std::min(1.0, v));
            samples[2 * i + c] = static_cast<short>(v * 30000);
        }
    }
    return samples;
}

// Shares of pixels where the red test scene (red above green) and the blue
// one (blue above green) show.
double redShare(const Image& image) {
    return shareOf(image, [](int r, int g, int) { return r - g > 40; });
}
double blueShare(const Image& image) {
    return shareOf(image, [](int, int g, int b) { return b - g > 40; });
}

class PackInPlayer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        tree_ = new PlayerTree;
        PlayerTree& tree = *tree_;
        const std::string pack = winePath(PACK_DIR);
        pack_ = new Pack(readPack(pack));
        tree.copyFile(winePath(NATIVE_FILE), "data");
        tree.copyFiles(pack, "*.zelt", "data\\predefine");
        tree.copyFiles(winePath(std::string(PLAYER_DATA) + "/pack"), "*.zelt", "data\\predefine\\e2e");
        tree.copyFiles(winePath(std::string(INSTALL_DIR) + "/dll"), "*.*", "dll");
        tree.copyFiles(winePath(std::string(INSTALL_DIR) + "/data/tex"), "*.*", "data\\tex");
        writeStereoWav(tree.path("loud.wav"), 44100, loudMusic(44100, 75));

        silent_ = new PlayerResult(play("silent", false));
        loud_ = new PlayerResult(play("loud", true));
    }
    static void TearDownTestSuite() {
        delete silent_;
        delete loud_;
        delete pack_;
        delete tree_;
    }

    // One run: every scene; with all, the overlays and the fades too.
    static PlayerResult play(const std::string& run, bool all) {
        std::map<int, std::string> actions;
        int frame = 10; // past the start-up's fade from black
        for (const std::string& scene : pack_->scenes) {
            actions[frame] = change(scene, "e2e_cut");
            for (int k = 0; k < kShots; ++k)
                actions[frame + kSettle + k * kShotGap] = "screenshot([" + sceneShot(run, scene, k) + "])";
            frame += kSettle + kShots * kShotGap + 1;
        }
        if (all) {
            for (const std::string& overlay : pack_->overlays) {
                actions[frame] = change("e2e_pattern", "e2e_cut");
                actions[frame + 6] = "screenshot([below1_" + overlay + ".png])";
                actions[frame + 8] = "screenshot([below2_" + overlay + ".png])";
                actions[frame + 9] = "addoverlay(find([file],[" + overlay + "]))";
                actions[frame + 9 + kOverlayFrames] = "screenshot([over_" + overlay + ".png])";
                actions[frame + 10 + kOverlayFrames] = "removeoverlay(find([file],[" + overlay + "]))";
                frame += 12 + kOverlayFrames;
            }
            for (const std::string& fade : pack_->fades) {
                actions[frame] = "setinfo([gl/cap],[0.04]);" + change("e2e_red", "e2e_cut");
                actions[frame + 4] = "set([tag],[" + fade + "_]);set([rec],[1]);" + change("e2e_blue", fade);
                actions[frame + 4 + kFadeFrames] = "set([rec],[0]);setinfo([gl/cap],[0.025])";
                fadeStart_[fade] = frame + 4;
                frame += 6 + kFadeFrames;
            }
        }
        actions[frame] = "winamp_cmd([40001])";
        tree_->writePrefs({{"sys/log", "1"},
                           {"window/width", "192"},
                           {"window/height", "144"},
                           {"gl/cap", "0.025"},
                           {"sys/scene/count", "2"},
                           {"sys/scene/1", "e2e\\"},
                           {"key/ZELT_START+", "setlock([1])"}},
                          actions);
        return tree_->play(all ? "loud.wav" : "", 240);
    }

    static PlayerTree* tree_;
    static Pack* pack_;
    static PlayerResult* silent_;
    static PlayerResult* loud_;
    static std::map<std::string, int> fadeStart_;
};
PlayerTree* PackInPlayer::tree_;
Pack* PackInPlayer::pack_;
PlayerResult* PackInPlayer::silent_;
PlayerResult* PackInPlayer::loud_;
std::map<std::string, int> PackInPlayer::fadeStart_;

TEST_F(PackInPlayer, BothRunsEndCleanly) {
    for (const PlayerResult* run : {silent_, loud_}) {
        EXPECT_EQ(run->exitCode, 0) << run->output;
        EXPECT_NE(run->output.find("vis-host: stopping: the player was asked to quit"), std::string::npos)
            << run->output;
        EXPECT_EQ(run->box, "");
        EXPECT_NE(run->log.find("END [Zelt PROPERLY TERMINATED]"), std::string::npos);
        EXPECT_EQ(run->log.find("\n!"), std::string::npos) << run->log.substr(run->log.find("\n!"), 400);
    }
    EXPECT_GE(pack_->scenes.size(), 2u);
}

// Every scene draws something, and no two scenes draw the same picture.
TEST_F(PackInPlayer, EveryScenesPictureIsNotBlackAndDiffersFromEveryOther) {
    const std::vector<std::string>& scenes = pack_->scenes;
    std::vector<Image> shots;
    for (const std::string& scene : scenes) {
        SCOPED_TRACE(scene);
        shots.push_back(tree_->picture(sceneShot("loud", scene, 0)));
        ASSERT_FALSE(shots.back().empty());
        const double lit = shareOf(shots.back(), [](int r, int g, int b) { return r > 48 || g > 48 || b > 48; });
        EXPECT_GT(lit, 0.05) << "brightness " << pictureBrightness(shots.back());
    }
    for (size_t i = 0; i < scenes.size(); ++i)
        for (size_t j = i + 1; j < scenes.size(); ++j)
            EXPECT_GT(pictureDifference(shots[i], shots[j]), 8.0) << scenes[i] << " and " << scenes[j];
}

TEST_F(PackInPlayer, ALoudBeatChangesEveryScenesPictureFromSilence) {
    for (const std::string& scene : pack_->scenes) {
        SCOPED_TRACE(scene);
        std::vector<Image> silent, loud;
        for (int k = 0; k < kShots; ++k) {
            silent.push_back(tree_->picture(sceneShot("silent", scene, k)));
            loud.push_back(tree_->picture(sceneShot("loud", scene, k)));
            ASSERT_FALSE(silent.back().empty());
            ASSERT_FALSE(loud.back().empty());
        }
        double within = 0, across = 1e9;
        for (int i = 0; i < kShots; ++i)
            for (int j = i + 1; j < kShots; ++j)
                within = std::max(within, pictureDifference(silent[i], silent[j]));
        for (int i = 0; i < kShots; ++i)
            for (int j = 0; j < kShots; ++j)
                across = std::min(across, pictureDifference(silent[i], loud[j]));
        std::printf("%s within %.2f across %.2f bright %.1f/%.1f\n", scene.c_str(), within, across,
                    pictureBrightness(silent[0]), pictureBrightness(loud[0]));
        EXPECT_GT(across, within) << "within silence " << within << ", silence to loud " << across;
    }
}

// Red to blue through each fade: in the frame half-way between the fade's
// first frame and the first frame that is all blue, both colours show.
TEST_F(PackInPlayer, HalfWayThroughEveryFadeBothPicturesShow) {
    for (const std::string& fade : pack_->fades) {
        SCOPED_TRACE(fade);
        const int start = fadeStart_[fade];
        int end = -1;
        for (int f = start; f <= start + kFadeFrames && end < 0; ++f) {
            const Image shot = tree_->picture(fade + "_" + std::to_string(f) + ".png");
            ASSERT_FALSE(shot.empty()) << "frame " << f;
            if (redShare(shot) < 0.001 && blueShare(shot) > 0.99) end = f;
        }
        ASSERT_GT(end, start) << "the fade did not end within " << kFadeFrames << " frames";
        const int middle = (start + end) / 2;
        const Image half = tree_->picture(fade + "_" + std::to_string(middle) + ".png");
        std::printf("%s frames %d..%d middle red %.3f blue %.3f\n", fade.c_str(), start, end, redShare(half),
                    blueShare(half));
        EXPECT_GT(redShare(half), 0.05) << "frame " << middle << " of " << start << ".." << end;
        EXPECT_GT(blueShare(half), 0.05) << "frame " << middle << " of " << start << ".." << end;
    }
}

// Each overlay over a still test picture changes it.
TEST_F(PackInPlayer, EveryOverlayChangesThePictureBelow) {
    for (const std::string& overlay : pack_->overlays) {
        SCOPED_TRACE(overlay);
        const Image below1 = tree_->picture("below1_" + overlay + ".png");
        const Image below2 = tree_->picture("below2_" + overlay + ".png");
        const Image over = tree_->picture("over_" + overlay + ".png");
        ASSERT_FALSE(below1.empty());
        ASSERT_FALSE(over.empty());
        const double still = pictureDifference(below1, below2);
        const double changed = pictureDifference(below2, over);
        std::printf("%s still %.2f changed %.2f\n", overlay.c_str(), still, changed);
        EXPECT_LT(still, 1.0);
        EXPECT_GT(changed, 2.0);
    }
}

} // namespace
