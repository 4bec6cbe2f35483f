#pragma once
// The shipped pack drawn natively the way the plug-in draws it: an OSMesa
// frame buffer, the installation tree's data paths, preferences, module index,
// texture library, render-target pool, engine API block and analyser, scenes
// loaded through loadUserScene into a scene list, and a sequencer stepping
// them. Used by the pack benchmark and the pack preview.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSceneObject;
class CSequencer;
class CSettings;

class PackRig {
  public:
    // installDir: an installation tree (data\, dll\) with a trailing separator.
    PackRig(const std::string& installDir, int width, int height);
    ~PackRig();
    PackRig(const PackRig&) = delete;
    PackRig& operator=(const PackRig&) = delete;

    bool ok() const;
    // Loads a file of data\predefine\ into the scene list; its index there.
    int load(const std::string& fileName);
    // Every random draw of the run from seed: the sequencer's choices and the
    // scenes' rand native (the C library's generator, seeded here).
    void setSeed(unsigned seed);
    CSceneObject* scene(int index) const;
    int sceneCount() const;

    // One frame as the engine's frame loop makes it: the analysis of 512
    // stereo pairs (null: silence), the clock advanced by dt, the pool's
    // release pass, then top rendered to the frame buffer (null: the
    // sequencer's step). Errors of the scenes propagate.
    void frame(const int16_t* pairs, float dt, CSceneObject* top = nullptr);
    // The analyser alone hears one block (the clock and the picture stay).
    void listen(const int16_t* pairs);
    // A sequencer over the rig's scene list (automatic changes locked).
    CSequencer& sequencer();
    // The rig's preferences (empty at first: every default).
    CSettings& settings();

    // The frame buffer, RGB, top row first.
    std::vector<unsigned char> pixels() const;
    // The frame buffer as the renderer holds it: RGBA, bottom row first (no
    // conversion; for consumers that flip and convert themselves).
    const std::vector<unsigned char>& rawPixels();
    int width() const { return width_; }
    int height() const { return height_; }
    // The rig's sound block (SoundData, 2052 floats).
    const float* sound() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int width_, height_;
};

// The file names in data/predefine/ of an installation tree whose first word
// is kind ("scene", "fade", "overlay"), sorted.
std::vector<std::string> packFiles(const std::string& installDir, const char* kind);

// Music for the rig: the demo piece when it can be read, else a steady
// stand-in (a beat twice a second over a chord), as blocks of 512 pairs.
class PackMusic {
  public:
    explicit PackMusic(const std::string& wavPath = std::string());
    // 512 interleaved stereo pairs at time t seconds (wraps around the piece).
    const int16_t* at(double t);
    bool fromFile() const { return !samples_.empty() && fromFile_; }

  private:
    std::vector<int16_t> samples_;
    std::vector<int16_t> block_;
    int rate_ = 44100;
    bool fromFile_ = false;
};
