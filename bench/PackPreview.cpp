// Pictures of the shipped pack without Windows: every scene, fade and overlay
// of the installation tree drawn natively (OSMesa, llvmpipe) through the
// engine's scene objects while the demo music plays, saved as PNG files, with
// figures that tell a dull picture from a good one at a glance:
//
//   pack_preview OUTDIR [WIDTH HEIGHT] [WAV]
//
// For each scene: shots at 2, 4 and 6 seconds of music, one after 3 seconds
// of silence, and per shot the mean brightness, the share of lit pixels, the
// share of washed-out pixels (all channels above 235) and how far the music
// moved the picture from the silent one. For each fade: the picture half-way
// between two scenes. For each overlay: its picture over a scene. Warnings of
// the engine's log are printed as they come.
#include "tools/render/PackRig.h"
#include "core/Log.h"
#include "render/Image.h"
#include "scene/SceneObject.h"
#include "script/Sequencer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Figures {
    double mean = 0;   // mean of R, G and B, 0..255
    double lit = 0;    // share of pixels brighter than 30 (sum of channels)
    double washed = 0; // share of pixels whose channels all exceed 235
};

Figures figures(const std::vector<unsigned char>& rgb) {
    Figures f;
    const size_t n = rgb.size() / 3;
    for (size_t i = 0; i < n; ++i) {
        const int r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        f.mean += r + g + b;
        if (r + g + b > 30) f.lit += 1;
        if (r > 235 && g > 235 && b > 235) f.washed += 1;
    }
    f.mean /= 3.0 * n;
    f.lit /= n;
    f.washed /= n;
    return f;
}

// Mean absolute difference of two pictures, 0..255.
double difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    return a.empty() ? 0 : sum / a.size();
}

void save(const PackRig& rig, const std::vector<unsigned char>& rgb, const std::string& path) {
    Image image(rig.width(), rig.height(), 3);
    std::memcpy(image.data(), rgb.data(), rgb.size());
    if (!image.save(path.c_str())) std::fprintf(stderr, "pack_preview: cannot write %s\n", path.c_str());
}

std::string stem(const std::string& file) { return file.substr(0, file.rfind('.')); }

void printLine(void*, const char* line) {
    if (line[0] == '?' || line[0] == '!') std::fprintf(stderr, "log: %s\n", line);
}

const float kDt = 1.0f / 60.0f;

// Plays t0..t1 seconds of music (or silence) to top.
void play(PackRig& rig, PackMusic* music, double& clock, double seconds, CSceneObject* top) {
    for (int k = 0; k < static_cast<int>(seconds / kDt + 0.5); ++k) {
        rig.frame(music ? music->at(clock) : nullptr, kDt, top);
        clock += kDt;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: pack_preview OUTDIR [WIDTH HEIGHT] [WAV]\n");
        return 2;
    }
    const std::string out = std::string(argv[1]) + "/";
    const int width = argc >= 4 ? std::atoi(argv[2]) : 512;
    const int height = argc >= 4 ? std::atoi(argv[3]) : 384;
    logSetNetworkSink(printLine, nullptr);
    PackRig rig(ZELT_INSTALL_TREE "/", width, height);
    if (!rig.ok()) {
        std::fprintf(stderr, "pack_preview: no GL context or no module libraries in " ZELT_INSTALL_TREE "\n");
        return 1;
    }
    PackMusic music(argc == 5 ? argv[4] : ZELT_INSTALL_TREE "/data/music/demo.wav");
    std::printf("music: %s\n", music.fromFile() ? "the demo piece" : "the stand-in beat");

    const std::vector<std::string> scenes = packFiles(ZELT_INSTALL_TREE "/", "scene");
    std::vector<int> sceneIndex;
    std::printf("%-22s %5s %8s %6s %6s %7s\n", "shot", "time", "mean", "lit", "washed", "vs-quiet");
    for (const std::string& file : scenes) {
        const int index = rig.load(file);
        sceneIndex.push_back(index);
        CSceneObject* scene = rig.scene(index);
        double clock = 0;
        scene->reset();
        play(rig, nullptr, clock, 3.0, scene);
        const std::vector<unsigned char> quiet = rig.pixels();
        save(rig, quiet, out + stem(file) + "-quiet.png");
        Figures q = figures(quiet);
        std::printf("%-22s %5s %8.1f %6.2f %6.3f %7s\n", stem(file).c_str(), "quiet", q.mean, q.lit, q.washed,
                    "");
        scene->end();
        scene->reset();
        clock = 0;
        for (int shot = 1; shot <= 3; ++shot) {
            play(rig, &music, clock, 2.0, scene);
            const std::vector<unsigned char> rgb = rig.pixels();
            save(rig, rgb, out + stem(file) + "-" + std::to_string(2 * shot) + "s.png");
            Figures f = figures(rgb);
            std::printf("%-22s %4ds %8.1f %6.2f %6.3f %7.1f\n", stem(file).c_str(), 2 * shot, f.mean, f.lit,
                        f.washed, difference(rgb, quiet));
        }
        scene->end();
    }
    if (sceneIndex.size() < 2) return 0;

    // Each fade half-way from one scene to the next; each overlay over a scene.
    int k = 0;
    for (const std::string& file : packFiles(ZELT_INSTALL_TREE "/", "fade")) {
        const int index = rig.load(file);
        CSceneObject* from = rig.scene(sceneIndex[k % sceneIndex.size()]);
        CSceneObject* to = rig.scene(sceneIndex[(k + 3) % sceneIndex.size()]);
        ++k;
        CSceneObject* fade = rig.scene(index);
        double clock = 0;
        from->reset();
        to->reset();
        fade->reset();
        fade->setInput(CSceneObject::SLOT_A, from);
        fade->setInput(CSceneObject::SLOT_B, to);
        // Frames until the fade finishes, then half of them again.
        int frames = 0;
        while (!fade->isFinished() && frames < 600) {
            rig.frame(music.at(clock), kDt, fade);
            clock += kDt;
            ++frames;
        }
        fade->reset();
        for (int f = 0; f < frames / 2; ++f) {
            rig.frame(music.at(clock), kDt, fade);
            clock += kDt;
        }
        const std::vector<unsigned char> rgb = rig.pixels();
        save(rig, rgb, out + stem(file) + "-half.png");
        std::printf("%-22s %5.2f s, half-way at frame %d, mean %.1f\n", stem(file).c_str(), frames * kDt,
                    frames / 2, figures(rgb).mean);
        fade->end();
        from->end();
        to->end();
    }
    k = 0;
    for (const std::string& file : packFiles(ZELT_INSTALL_TREE "/", "overlay")) {
        const int index = rig.load(file);
        CSceneObject* below = rig.scene(sceneIndex[(2 * k + 1) % sceneIndex.size()]);
        ++k;
        CSceneObject* overlay = rig.scene(index);
        double clock = 0;
        below->reset();
        overlay->reset();
        overlay->setInput(CSceneObject::SLOT_A, below);
        play(rig, &music, clock, 3.0, overlay);
        const std::vector<unsigned char> rgb = rig.pixels();
        save(rig, rgb, out + stem(file) + ".png");
        std::printf("%-22s over %s, mean %.1f\n", stem(file).c_str(), below->info("name"), figures(rgb).mean);
        overlay->end();
        below->end();
    }
    return 0;
}
