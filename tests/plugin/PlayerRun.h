#pragma once
// vis_Zelt.dll played by the stand-in Winamp host from an installation tree
// that a test lays out: scene files, module libraries with their headers,
// textures and a preferences file, named by the uninstall entry as an
// installer names it.
//
// A run is steered by frames, not by the clock: the preferences bind the
// per-frame event to a short script that counts the frames and runs the text
// preference "t/N" in frame N (changing scenes, adding overlays, taking
// screenshots), and, while the script variable rec is 1, saves every frame
// as TAG + frame number + ".png" (TAG the script variable tag). The last
// action asks the player to quit, which ends the run.
//
// The start-up screen lies over the first pictures for about two seconds
// (until five times the smoothed frame times add up to 10; the host's blocks
// come every 13 ms, so some 154 frames): frame N of the actions is drawn
// kStartUpFrames frames later, some 2.6 seconds in, when the pictures are the
// scenes' alone. The frame-rate display is off ("osd/fps" 0) unless a test
// turns it on.
//
// With the environment variable ZELT_KEEP_PICTURES naming a folder, the
// pictures and the log of each run are copied there when the tree goes.
#include <map>
#include <string>
#include <vector>

#include "render/Image.h"
#include "tests/plugin/TestInstall.h"
#include "tests/support/TempDir.h"

// The files matching pattern in a directory ("*.zelt"), names only, sorted.
std::vector<std::string> filesIn(const std::string& dir, const char* pattern);

struct PlayerResult {
    int exitCode = -1;
    std::string output; // vis-host's lines
    std::string box;    // the text of the first message box the plug-in showed ("" when none)
    std::string log;    // data\log.txt
};

enum { kStartUpFrames = 200 };

class PlayerTree {
  public:
    PlayerTree();
    ~PlayerTree();
    PlayerTree(const PlayerTree&) = delete;
    PlayerTree& operator=(const PlayerTree&) = delete;

    const TempDir& dir() const { return dir_; }
    std::string path(const std::string& relative) const { return dir_.file(relative); }

    // Copies one file, or every file of a directory that matches pattern, into
    // the tree (relative directory, created on the way).
    void copyFile(const std::string& from, const std::string& toRelative);
    void copyFiles(const std::string& fromDir, const char* pattern, const std::string& toRelative);

    // The preferences a first start writes, with these keys changed; the frame
    // steering when actions are given (frame number -> script).
    void writePrefs(const std::map<std::string, std::string>& changes,
                    const std::map<int, std::string>& actions = {});

    // Plays wav (a file in the tree, "" for none) to the plug-in for at most
    // seconds, pressing the keys ("T:KEY,..."), in the tree's folder; extra
    // arguments go to vis-host as they stand.
    PlayerResult play(const std::string& wav, double seconds, const std::string& keys = "",
                      const std::string& extra = "");

    // A screenshot the engine saved in the tree's folder (empty when missing).
    Image picture(const std::string& name) const;

  private:
    TempDir dir_;
    UninstallEntry entry_{dir_.file("uninstall.exe")};
};

// Writes a 16-bit stereo WAV file of the given samples (interleaved).
void writeStereoWav(const std::string& path, int rate, const std::vector<short>& samples);

// Pictures: mean absolute difference of two same-sized RGB pictures over all
// channels, 0..255 (255 when the sizes differ or one is empty).
double pictureDifference(const Image& a, const Image& b);
// Mean of all channels, 0..255.
double pictureBrightness(const Image& image);
// The share of pixels (0..1) for which test holds; test gets r, g, b.
template <typename Test> double shareOf(const Image& image, Test test) {
    if (image.empty() || image.channels() < 3) return 0.0;
    long hits = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const unsigned char* p = image.pixel(x, y);
            if (test(p[0], p[1], p[2])) ++hits;
        }
    return static_cast<double>(hits) / (static_cast<double>(image.width()) * image.height());
}
