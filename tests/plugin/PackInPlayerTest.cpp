// The shipped scene pack (data/predefine, whatever it holds) drawn by
// vis_Zelt.dll in the stand-in player with the shipped module libraries and
// textures. Three runs visit every scene, two on silence and one on loud
// music with a heavy beat; the loud one then shows every overlay over a still
// test picture and every fade from a red to a blue test scene, saving each
// frame of the fade. Everything is steered by frame numbers (PlayerRun.h). The test scenes
// (tests/plugin/player/pack) use shipped modules only and load from a folder of their own beside the pack.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/plugin/PlayerRun.h"

namespace {

// Frames of a scene before its pictures are saved, and between them.
const int kSettle = 20;
const int kShotGap = 2;
const int kShots = 8;
// Frames in which an overlay shows itself before its picture is saved.
const int kOverlayFrames = 50;
// Frames of each fade that are saved: each a step of 40 ms, so fades of up to
// 3.6 seconds end within them.
const int kFadeFrames = 90;

struct Pack {
    std::vector<std::string> scenes, fades, overlays; // file names without extension
    std::vector<std::string> unknown;                 // files of no kind
};

// The first word of a scene file, past white space and comments.
std::string kindWord(const std::string& text) {
    size_t at = 0;
    for (;;) {
        at = text.find_first_not_of(" \t\r\n", at);
        if (at == std::string::npos) return "";
        if (text.compare(at, 2, "//") == 0)
            at = text.find('\n', at);
        else if (text.compare(at, 2, "/*") == 0)
            at = text.find("*/", at) == std::string::npos ? std::string::npos : text.find("*/", at) + 2;
        else
            break;
        if (at == std::string::npos) return "";
    }
    const size_t end = text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The pack's entries by kind.
Pack readPack(const std::string& dir) {
    Pack pack;
    for (const std::string& name : filesIn(dir, "*.zelt")) {
        std::ifstream in(dir + "\\" + name, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string word = kindWord(text);
        const std::string file = name.substr(0, name.rfind('.'));
        if (word == "scene")
            pack.scenes.push_back(file);
        else if (word == "fade")
            pack.fades.push_back(file);
        else if (word == "overlay")
            pack.overlays.push_back(file);
        else
            pack.unknown.push_back(name);
    }
    return pack;
}

// Each frame moves the scenes on by `seconds`; in real time (a frame at most
// every `seconds`) while they hear the music, else as fast as the player's
// frames come.
std::string pace(double seconds, bool realTime) {
    const std::string s = std::to_string(seconds);
    return "setinfo([gl/cap],[" + (realTime ? s : std::string("0")) + "]);setinfo([gl/step],[" + s + "])";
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
        const double kick =
            std::exp(-beat / 0.09) * std::sin(2 * pi * (50.0 + 80.0 * std::exp(-beat / 0.03)) * beat);
        const double chord =
            std::sin(2 * pi * 330 * t) + std::sin(2 * pi * 415 * t) + std::sin(2 * pi * 495 * t);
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
// one (blue above green) show, and where the picture is the blue one alone.
double redShare(const Image& image) {
    return shareOf(image, [](int r, int g, int) { return r - g > 24; });
}
double blueShare(const Image& image) {
    return shareOf(image, [](int, int g, int b) { return b - g > 24; });
}
double pureBlueShare(const Image& image) {
    return shareOf(image, [](int r, int g, int b) { return r < 8 && g < 8 && b > 247; });
}

// A run's pictures of a scene seen from afar: their average over the shots,
// each channel averaged over blocks of 16 x 16 pixels, so a fine pattern a
// little further on or a spark elsewhere counts less than light, colour and
// size. Empty when a picture is missing.
std::vector<double> seenFromAfar(const std::vector<Image>& shots) {
    const int n = 16;
    if (shots.empty() || shots[0].empty()) return {};
    const int bw = shots[0].width() / n, bh = shots[0].height() / n;
    std::vector<double> blocks(static_cast<size_t>(bw) * bh * 3, 0.0);
    for (const Image& shot : shots) {
        if (shot.empty() || shot.width() != shots[0].width() || shot.height() != shots[0].height()) return {};
        for (int y = 0; y < bh * n; ++y)
            for (int x = 0; x < bw * n; ++x)
                for (int c = 0; c < 3; ++c)
                    blocks[((y / n) * bw + x / n) * 3 + c] +=
                        shot.pixel(x, y)[c] / (n * n * static_cast<double>(shots.size()));
    }
    return blocks;
}

double meanDifference(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.empty() || a.size() != b.size()) return 255.0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(a[i] - b[i]);
    return sum / a.size();
}

// The same seen from further still: the picture's mean red, green and blue.
std::vector<double> meanColour(const std::vector<double>& blocks) {
    std::vector<double> mean(3, 0.0);
    for (size_t i = 0; i < blocks.size(); ++i)
        mean[i % 3] += blocks[i] * 3.0 / blocks.size();
    return mean;
}

// The largest difference of one channel's mean.
double colourDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double most = 0;
    for (int c = 0; c < 3; ++c)
        most = std::max(most, std::abs(a[c] - b[c]));
    return most;
}

// Share of pixels where two same-sized pictures differ by more than 24 in a channel.
double changedShare(const Image& a, const Image& b) {
    if (a.empty() || b.empty() || a.width() != b.width() || a.height() != b.height()) return 1.0;
    long n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(a.pixel(x, y)[c] - b.pixel(x, y)[c]) > 24) {
                    ++n;
                    break;
                }
    return static_cast<double>(n) / (static_cast<double>(a.width()) * a.height());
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
        silent2_ = new PlayerResult(play("silent2", false));
        loud_ = new PlayerResult(play("loud", true));
    }
    static void TearDownTestSuite() {
        delete silent_;
        delete silent2_;
        delete loud_;
        delete pack_;
        delete tree_;
    }

    // One run: every scene; with all, the overlays and the fades too.
    static PlayerResult play(const std::string& run, bool all) {
        std::map<int, std::string> actions;
        // Each frame of a scene is one step of 50 ms of scene time however long
        // it took: each picture is taken at the same time of its scene in every
        // run, whatever the machine's load. Only the music's run keeps to real
        // time (20 frames a second at most), so the scenes hear it as they
        // would in the player; what draws on silence or test scenes runs on.
        actions[1] = pace(0.05, all);
        int frame = 10; // past the start-up's fade from black
        for (const std::string& scene : pack_->scenes) {
            actions[frame] = change(scene, "e2e_cut");
            for (int k = 0; k < kShots; ++k)
                actions[frame + kSettle + k * kShotGap] = "screenshot([" + sceneShot(run, scene, k) + "])";
            frame += kSettle + kShots * kShotGap + 1;
        }
        actions[frame - 1] = pace(0.025, false);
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
                actions[frame] = pace(0.04, false) + ";" + change("e2e_red", "e2e_cut");
                actions[frame + 4] = "set([tag],[" + fade + "_]);set([rec],[1]);" + change("e2e_blue", fade);
                actions[frame + 4 + kFadeFrames] = "set([rec],[0]);" + pace(0.025, false);
                fadeStart_[fade] = frame + 4 + kStartUpFrames; // as the frame script counts (PlayerRun.h)
                frame += 6 + kFadeFrames;
            }
        }
        actions[frame] = "winamp_cmd([40001])";
        // Every entry's weight 0 but the red test scene's, so the first frame
        // (with no scene yet) always starts that one.
        std::map<std::string, std::string> prefs = {
            {"sys/log", "1"},         {"window/width", "192"},  {"window/height", "144"},
            {"gl/cap", "0.025"},      {"gl/step", "0.025"},     {"sys/seed", "1234"},
            {"sys/scene/count", "2"}, {"sys/scene/1", "e2e\\"}, {"key/ZELT_START+", "setlock([1])"}};
        for (const std::vector<std::string>* kind : {&pack_->scenes, &pack_->fades, &pack_->overlays})
            for (const std::string& file : *kind)
                prefs["prefs/" + file] = "0";
        for (const char* file : {"e2e_blue", "e2e_pattern", "e2e_cut"})
            prefs[std::string("prefs/") + file] = "0";
        tree_->writePrefs(prefs, actions);
        return tree_->play(all ? "loud.wav" : "", 240);
    }

    static PlayerTree* tree_;
    static Pack* pack_;
    static PlayerResult* silent_;
    static PlayerResult* silent2_;
    static PlayerResult* loud_;
    static std::map<std::string, int> fadeStart_;
};
PlayerTree* PackInPlayer::tree_;
Pack* PackInPlayer::pack_;
PlayerResult* PackInPlayer::silent_;
PlayerResult* PackInPlayer::silent2_;
PlayerResult* PackInPlayer::loud_;
std::map<std::string, int> PackInPlayer::fadeStart_;

TEST_F(PackInPlayer, BothRunsEndCleanly) {
    for (const PlayerResult* run : {silent_, silent2_, loud_}) {
        EXPECT_EQ(run->exitCode, 0) << run->output;
        EXPECT_NE(run->output.find("vis-host: stopping: the player was asked to quit"), std::string::npos)
            << run->output;
        EXPECT_EQ(run->box, "");
        EXPECT_NE(run->log.find("END [Zelt PROPERLY TERMINATED]"), std::string::npos);
        EXPECT_EQ(run->log.find("\n!"), std::string::npos) << run->log.substr(run->log.find("\n!"), 400);
    }
    EXPECT_GE(pack_->scenes.size(), 2u);
    EXPECT_TRUE(pack_->unknown.empty()) << pack_->unknown.front();
}

// Every scene draws something, and no two scenes draw the same picture.
TEST_F(PackInPlayer, EveryScenesPictureIsNotBlackAndDiffersFromEveryOther) {
    const std::vector<std::string>& scenes = pack_->scenes;
    std::vector<Image> shots;
    for (const std::string& scene : scenes) {
        SCOPED_TRACE(scene);
        shots.push_back(tree_->picture(sceneShot("loud", scene, 0)));
        ASSERT_FALSE(shots.back().empty());
        const double lit =
            shareOf(shots.back(), [](int r, int g, int b) { return r > 48 || g > 48 || b > 48; });
        EXPECT_GT(lit, 0.05) << "brightness " << pictureBrightness(shots.back());
    }
    for (size_t i = 0; i < scenes.size(); ++i)
        for (size_t j = i + 1; j < scenes.size(); ++j)
            EXPECT_GT(pictureDifference(shots[i], shots[j]), 8.0) << scenes[i] << " and " << scenes[j];
}

// The pictures of a scene on loud music, against those of the same frames on
// silence, differ clearly more than two runs on silence differ: in where
// things are or in how light and what colour the whole picture is, seen from
// afar. The runs step their scenes' clock by frames and seed the random
// draws, so two runs on silence draw the same pictures however loaded the
// machine is; what still differs between them counts against the music.
TEST_F(PackInPlayer, ALoudBeatChangesEveryScenesPictureFromSilence) {
    for (const std::string& scene : pack_->scenes) {
        SCOPED_TRACE(scene);
        std::vector<Image> silent, silent2, loud;
        for (int k = 0; k < kShots; ++k) {
            silent.push_back(tree_->picture(sceneShot("silent", scene, k)));
            silent2.push_back(tree_->picture(sceneShot("silent2", scene, k)));
            loud.push_back(tree_->picture(sceneShot("loud", scene, k)));
        }
        const std::vector<double> quiet = seenFromAfar(silent);
        const std::vector<double> quiet2 = seenFromAfar(silent2);
        const std::vector<double> noisy = seenFromAfar(loud);
        ASSERT_FALSE(quiet.empty());
        ASSERT_FALSE(quiet2.empty());
        ASSERT_FALSE(noisy.empty());
        // Where things are (blocks), or how light and what colour the whole is.
        const double noise = meanDifference(quiet, quiet2);
        const double effect = meanDifference(quiet, noisy);
        const double colourNoise = colourDifference(meanColour(quiet), meanColour(quiet2));
        const double colourEffect = colourDifference(meanColour(quiet), meanColour(noisy));
        EXPECT_TRUE(effect > 3.0 * noise + 0.5 || colourEffect > 3.0 * colourNoise + 0.5)
            << "blocks: silence against silence " << noise << ", against loud " << effect
            << "; mean colour: silence against silence " << colourNoise << ", against loud " << colourEffect;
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
            if (pureBlueShare(shot) > 0.999) end = f;
        }
        ASSERT_GT(end, start) << "the fade did not end within " << kFadeFrames << " frames";
        const int middle = (start + end) / 2;
        const Image half = tree_->picture(fade + "_" + std::to_string(middle) + ".png");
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
        const double still = changedShare(below1, below2);
        const double changed = changedShare(below2, over);
        EXPECT_LT(still, 0.001);
        EXPECT_GT(changed, 0.01);
    }
}

} // namespace
