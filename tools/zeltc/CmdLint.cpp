// zeltc lint: checks scenes, fades and overlays the way a viewer would. Each
// file runs for a few seconds at 256x192 on synthetic tracks made here
// (silence, a sine sweep, a kick and hat pattern, pink noise, a pulse in each
// band) and the demo piece when the installation has it, and what goes wrong
// is reported like a compiler does ("FILE: warning: ..."):
//
//   nan            NaN or infinity written into a module parameter (error)
//   runaway        a call that ran out of the machine's step budget (error)
//   error          any other error of the scene's code or modules (error)
//   black          the picture stays black on music
//   washed         the picture washes out to white
//   frozen         the picture stands still on music
//   deaf           the picture on music is the picture on silence
//   deaf-bass, deaf-mid, deaf-treble   nothing follows that band
//   fade-unfinished, fade-end          a fade never ends, or ends elsewhere than on the next scene
//   overlay-unfinished                 an overlay does not end after its kill tweak
//
// A warning the scene writer has weighed is allowed by a comment in the file:
// "// lint: allow KEY reason" (reported as a note). Exit status 1 on errors,
// and with --werror on warnings.
#include "tools/zeltc/Zeltc.h"

#ifndef ZELTC_RENDER

#include <cstdio>

namespace {
// Without ZELTC_RENDER this build cannot render, so the command only points to the native build
// and returns the usage status 2.
int runLint(const std::vector<std::string>&) {
    std::fprintf(stderr, "zeltc lint: this zeltc cannot draw; lint with the native Linux build "
                         "(build/native/tools/zeltc/zeltc lint)\n");
    return 2;
}
} // namespace

#else

#include "core/Log.h"
#include "scene/SceneObject.h"
#include "scene/UserScene.h"
#include "scene/lang/usProgram.h"
#include "scene/lang/usSymTab.h"
#include "scene/lang/usTypes.h"
#include "scene/lang/usWord.h"
#include "sound/Analyse.h"
#include "tools/render/PackRig.h"
#include "tools/wav/Wav.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace {

// Tracks are made at 44100 Hz and frames run at 30 per second, so frame n starts at sample pair
// 1470 × n.
const int kRate = 44100;
const int kFps = 30;
const int kWidth = 256, kHeight = 192;

// seconds is accepted from 3 to 60 by runLint; timing off skips the 512x512 frame-time
// measurement.
struct LintOptions {
    std::string root;
    std::vector<std::string> files;
    double seconds = 8;
    bool json = false, werror = false, timing = true;
};

struct Finding {
    // severity is "error", "warning", "note" or "info"; key is the check's name printed in
    // brackets or as "check" in JSON.
    std::string file, severity, key, text;
};

// ---- Tracks -------------------------------------------------------------------------

struct Track {
    std::string name;
    std::vector<int16_t> samples; // interleaved stereo at 44100 Hz
    // Only the silence track is false; it serves as the reference picture and is skipped by the
    // music checks.
    bool music = true;            // not silence
};

std::vector<int16_t> stereo(const std::vector<float>& mono) {
    std::vector<int16_t> s(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i)
        s[2 * i] = s[2 * i + 1] = static_cast<int16_t>(std::max(-1.0f, std::min(1.0f, mono[i])) * 30000.0f);
    return s;
}

// A tone switched on and off twice a second (on for a quarter second).
std::vector<float> pulse(size_t n, float hz) {
    std::vector<float> m(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // On while t modulo 0.5 is under 0.25: from 0 to 0.25 s, off from 0.25 to 0.5 s, and so
        // on.
        const bool on = std::fmod(t, 0.5) < 0.25;
        m[i] = on ? 0.7f * static_cast<float>(std::sin(2 * M_PI * hz * t)) : 0.0f;
    }
    return m;
}

std::vector<Track> makeTracks(double seconds, const std::string& root) {
    // Two extra blocks, so the block read for the last frame (1024 pairs from its start) still
    // lies within the track.
    const size_t n = static_cast<size_t>(seconds * kRate) + 2 * CAnalyse::PAIRS;
    std::vector<Track> tracks;
    // The order matters: lintScene takes tracks[0] as silence, timeScene takes index 2 as the
    // kick, and fades and overlays play tracks.back().
    tracks.push_back({"silence", std::vector<int16_t>(n * 2, 0), false});
    // A sine sweep, 20 Hz to 20 kHz over the run, logarithmic.
    std::vector<float> m(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        // Frequency 20 × 1000^(i/n): 20 Hz at the start, about 632 Hz halfway, nearing 20 kHz at
        // the end. Adding to the phase keeps the wave continuous while the frequency changes.
        const double f = 20.0 * std::pow(1000.0, static_cast<double>(i) / n);
        phase += 2 * M_PI * f / kRate;
        m[i] = 0.6f * static_cast<float>(std::sin(phase));
    }
    tracks.push_back({"sweep", stereo(m), true});
    // 120 bpm: a kick on the beat, a hat between.
    uint32_t seed = 22222;
    auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The state read as a signed 32-bit number over 2^31 lies in [−1, 1).
        return static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
    };
    for (size_t i = 0; i < n; ++i) {
        // beat is the time since the last beat (every 0.5 s); off is the time since the off-beat a
        // quarter second later.
        const double t = static_cast<double>(i) / kRate, beat = std::fmod(t, 0.5),
                     off = std::fmod(t + 0.25, 0.5);
        const double kick =
            std::exp(-beat * 18.0) * std::sin(2 * M_PI * (50.0 + 80.0 * std::exp(-beat * 30.0)) * t);
        // Noise that dies away quickly after each off-beat.
        const double hat = std::exp(-off * 60.0) * noise() * 0.4;
        m[i] = static_cast<float>(0.8 * kick + hat);
    }
    tracks.push_back({"kick", stereo(m), true});
    // Pink noise (Paul Kellet's filter over white noise).
    double b0 = 0, b1 = 0, b2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double w = noise();
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        m[i] = static_cast<float>((b0 + b1 + b2 + w * 0.1848) * 0.15);
    }
    tracks.push_back({"noise", stereo(m), true});
    // One pulse per band; these names are what lintScene matches to report deaf-bass, deaf-mid and
    // deaf-treble.
    tracks.push_back({"bass", stereo(pulse(n, 80.0f)), true});
    tracks.push_back({"mid", stereo(pulse(n, 4000.0f)), true});
    tracks.push_back({"treble", stereo(pulse(n, 10000.0f)), true});
    WavAudio demo;
    std::string error;
    // The demo piece joins only when it reads, runs at 44100 Hz and is longer than n frames; it is
    // cut to n frames like the others. Being last, it is then what fades and overlays play;
    // otherwise they play the treble pulse.
    if (readWavFile(root + "data/music/demo.wav", demo, error) && demo.sampleRate == kRate &&
        demo.frames() > n)
        tracks.push_back(
            {"demo", std::vector<int16_t>(demo.samples.begin(), demo.samples.begin() + n * 2), true});
    return tracks;
}

// ---- Pictures -------------------------------------------------------------------------

struct Look {
    double lit = 0, washed = 0;
};

// lit is the share of pixels whose channels add up to more than 30; washed the share with all
// three channels above 235.
Look look(const std::vector<unsigned char>& rgb) {
    Look l;
    const size_t n = rgb.size() / 3;
    for (size_t i = 0; i < n; ++i) {
        const int r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        if (r + g + b > 30) l.lit += 1;
        if (r > 235 && g > 235 && b > 235) l.washed += 1;
    }
    l.lit /= static_cast<double>(n);
    l.washed /= static_cast<double>(n);
    return l;
}

// Mean absolute difference per byte, 0 to 255, over the common length but divided by a's size; an
// empty a gives 0.
double difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

// ---- One file ----------------------------------------------------------------------------

class FileLint {
  public:
    // The first word of the file is its kind; the allow keys are collected from every line
    // afterwards.
    FileLint(const LintOptions& o, const std::string& file, std::vector<Finding>& out)
        : o_(o), file_(file), out_(out) {
        std::ifstream in(file);
        std::string line;
        in >> kind_;
        // Reading the word may leave the stream at its end (a one-word file), and seekg would fail
        // until the state is cleared.
        in.clear();
        in.seekg(0);
        while (std::getline(in, line)) {
            const size_t at = line.find("// lint: allow ");
            if (at == std::string::npos) continue;
            // 15 is the length of "// lint: allow "; only the first word after it is kept as the
            // key, the reason is not used.
            std::istringstream words(line.substr(at + 15));
            std::string key;
            words >> key;
            allowed_.insert(key);
        }
    }

    void run() {
        // The kind is checked before any tracks or rig are made.
        if (kind_ != "scene" && kind_ != "fade" && kind_ != "overlay") {
            report("error", "error", "not a scene, fade or overlay (its first word is \"" + kind_ + "\")");
            return;
        }
        const std::vector<Track> tracks = makeTracks(o_.seconds, o_.root);
        PackRig rig(o_.root, kWidth, kHeight);
        if (!rig.ok()) {
            report("error", "error", "no module libraries in " + o_.root + "dll");
            return;
        }
        // A fixed seed, so runs repeat picture for picture.
        rig.setSeed(1);
        std::unique_ptr<CSceneObject> a, b;
        if (kind_ != "scene") {
            // Fades and overlays get plain inputs: a reddish scene A and a bluish scene B; if
            // either fails to load, the failure is already reported.
            a = helperScene(0.8f, 0.1f, 0.1f);
            b = helperScene(0.1f, 0.2f, 0.9f);
            if (!a || !b) return;
        }
        if (kind_ == "fade") {
            lintFade(rig, tracks, *a, *b);
            return;
        }
        if (kind_ == "overlay") {
            lintOverlay(rig, tracks, *a);
            return;
        }
        lintScene(rig, tracks);
        if (o_.timing) timeScene();
    }

  private:
    // Only the first finding of each key per file is kept, except "info". Only warnings can be
    // allowed, and they become notes; errors always stand.
    void report(const std::string& severity, const std::string& key, const std::string& text) {
        for (const Finding& f : out_)
            if (f.file == file_ && f.key == key && key != "info") return; // once per kind
        if (severity == "warning" && allowed_.count(key)) {
            out_.push_back({file_, "note", key, text + " (allowed by its lint comment)"});
            return;
        }
        out_.push_back({file_, severity, key, text});
    }

    // Each call loads and resets the file afresh, so every track starts from the scene's
    // beginning.
    std::unique_ptr<CSceneObject> load() {
        try {
            std::unique_ptr<CSceneObject> s(loadUserScene(file_.c_str()));
            s->reset();
            return s;
        } catch (const std::exception& e) {
            report("error", "error", e.what());
        }
        return nullptr;
    }

    // A plain coloured scene for a fade's or an overlay's inputs.
    std::unique_ptr<CSceneObject> helperScene(float r, float g, float b) {
        char text[256];
        // The second colour is half the first, for a plain two-tone background.
        std::snprintf(text, sizeof text,
                      "scene\n(\n  \"name\" = \"lint input\";\n  background bg();\n)\n"
                      "void init() { bg.red = %g; bg.green = %g; bg.blue = %g; bg.red2 = %g; bg.green2 = %g; "
                      "bg.blue2 = %g; }\n",
                      r, g, b, r * 0.5f, g * 0.5f, b * 0.5f);
        char path[] = "/tmp/zeltc-lint-XXXXXX.zelt";
        // mkstemps keeps the five-character ".zelt" suffix and replaces the XXXXXX with a unique
        // name.
        const int fd = mkstemps(path, 5);
        if (fd < 0) return nullptr;
        const ssize_t written = write(fd, text, std::strlen(text));
        close(fd);
        std::unique_ptr<CSceneObject> s;
        try {
            // The temporary file is removed below whether the load succeeded, threw or was
            // skipped.
            if (written > 0) s.reset(loadUserScene(path));
            if (s) s->reset();
        } catch (const std::exception& e) {
            report("error", "error", std::string("the lint's own input scene does not load: ") + e.what());
        }
        unlink(path);
        return s;
    }

    // Parameters of modules that hold NaN or infinity: "module.field".
    std::string badParameter(CSceneObject& s) {
        CUserScene* u = dynamic_cast<CUserScene*>(&s);
        if (!u) return "";
        CProgram& p = u->program;
        // Walks the global module symbols and their float-reference fields; each field's value is
        // an index into the program's data, range-checked before it is read.
        for (const CSym* m = p.symbols.globals(); m; m = m->next) {
            if (m->kind != SYM_MODULE) continue;
            for (const CSym* f = m->children; f; f = f->next) {
                if (f->kind != SYM_VAR || f->type != TID_FLOAT_REF) continue;
                if (f->value < 0 || f->value >= p.data.getCount()) continue;
                if (!std::isfinite(asFloat(p.data.get(f->value))))
                    return std::string(m->name) + "." + f->name;
            }
        }
        return "";
    }

    // One frame of s on the track at frame n; false when it failed (reported).
    bool frame(PackRig& rig, CSceneObject& s, const Track& t, long n) {
        std::vector<int16_t> block(2 * CAnalyse::PAIRS);
        // at is the track's pair offset for frame n: frame 30 starts at 44100. Samples past the
        // track's end read as 0.
        const size_t at = static_cast<size_t>(n) * kRate / kFps;
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = 2 * at + i < t.samples.size() ? t.samples[2 * at + i] : 0;
        try {
            rig.frame(block.data(), 1.0f / kFps, &s);
        } catch (const std::exception& e) {
            const std::string what = e.what();
            const std::string where = "frame " + std::to_string(n + 1) + " of the " + t.name + " track";
            // A runaway is told from other errors by the exception's message text.
            if (what.find("Too many steps") != std::string::npos)
                report("error", "runaway",
                       "a call ran out of the machine's step budget (a loop without end?) in " + where);
            else
                report("error", "error", what + " (" + where + ")");
            return false;
        }
        if (CUserScene* u = dynamic_cast<CUserScene*>(&s))
            if (u->program.vm.callBudget >= 0)
                maxSteps_ = std::max(maxSteps_, u->program.vm.callBudget - u->program.vm.stepBudget);
        const std::string bad = badParameter(s);
        if (!bad.empty())
            report("error", "nan",
                   "NaN or infinity written into " + bad + " (frame " + std::to_string(n + 1) + " of the " +
                       t.name + " track)");
        return true;
    }

    // Frames of a scene on a track: every picture, and those at each whole second.
    bool play(PackRig& rig, const Track& t, std::vector<std::vector<unsigned char>>& frames,
              std::vector<std::vector<unsigned char>>& seconds) {
        std::unique_ptr<CSceneObject> s = load();
        if (!s) return false;
        // For 8 seconds, 240 frames; the whole-second shots are frames 30, 60, …, 240, eight in
        // all.
        const long count = static_cast<long>(o_.seconds * kFps);
        for (long n = 0; n < count; ++n) {
            if (!frame(rig, *s, t, n)) return false;
            frames.push_back(rig.pixels());
            if ((n + 1) % kFps == 0) seconds.push_back(frames.back());
        }
        return true;
    }

    void lintScene(PackRig& rig, const std::vector<Track>& tracks) {
        std::vector<std::vector<unsigned char>> silent, silentSeconds;
        // The silent run comes first as the reference; if it fails, the failure is reported and
        // the scene's other checks are skipped.
        if (!play(rig, tracks[0], silent, silentSeconds)) return;
        const size_t settle = 2; // the first two seconds settle
        double farthest = 0;
        for (const Track& t : tracks) {
            if (!t.music) continue;
            std::vector<std::vector<unsigned char>> frames, shots;
            if (!play(rig, t, frames, shots)) return;
            double lit = 0;
            // Shots from the third second on are judged; the first two are left for the scene to
            // settle.
            for (size_t i = settle; i < shots.size(); ++i) {
                const Look l = look(shots[i]);
                lit += l.lit;
                if (l.washed > 0.4)
                    report("warning", "washed",
                           "the picture washes out to white (" +
                               std::to_string(static_cast<int>(l.washed * 100)) + " % of it at " +
                               std::to_string(i + 1) + " s of the " + t.name + " track)");
                // A shot identical, byte for byte, to the one two seconds earlier counts as
                // frozen.
                if (i >= settle + 2 && difference(shots[i], shots[i - 2]) == 0)
                    report("warning", "frozen",
                           "the picture stands still on music (the " + t.name + " track)");
            }
            // How far the music takes the picture from the silent one, at its farthest.
            double moved = 0;
            // Compared frame by frame with the silent run at the same index, from frame 60 on;
            // moved is the largest mean difference.
            for (size_t i = settle * kFps; i < frames.size() && i < silent.size(); ++i)
                moved = std::max(moved, difference(frames[i], silent[i]));
            // The average over the shots after settling; max(1, …) keeps the divisor above zero.
            lit /= static_cast<double>(std::max<size_t>(1, shots.size() - std::min(settle, shots.size())));
            if (lit < 0.01)
                report("warning", "black", "the picture stays black on music (the " + t.name + " track)");
            farthest = std::max(farthest, moved);
            // A band's pulse needs to move the picture by only 1.0, against 3.0 for music as a
            // whole.
            if ((t.name == "bass" || t.name == "mid" || t.name == "treble") && moved < kDeafBand)
                report("warning", "deaf-" + t.name,
                       "nothing drawn follows the " + t.name +
                           " (a pulse in that band takes the picture at most " + number(moved) +
                           " from silence, out of 255)");
        }
        if (farthest < kDeaf)
            report("warning", "deaf",
                   "the picture on music is the picture on silence (at most " + number(farthest) +
                       " apart, out of 255)");
        // Added directly rather than through report, so it is never merged or turned into a note.
        out_.push_back({file_, "info", "steps",
                        "at most " + std::to_string(maxSteps_) +
                            " machine steps (backward jumps and calls) in a frame's render, of a budget of " +
                            std::to_string(SCENE_STEPS_DEFAULT)});
    }

    // A fade between two plain scenes: it ends in its declared time ("const
    // float length", else 10 s) and on the next scene's picture.
    void lintFade(PackRig& rig, const std::vector<Track>& tracks, CSceneObject& a, CSceneObject& b) {
        std::unique_ptr<CSceneObject> f = load();
        if (!f) return;
        double limit = 10;
        if (CUserScene* u = dynamic_cast<CUserScene*>(f.get())) {
            const CSym* len = u->program.symbols.lookup("length");
            // A float "length" sets the limit with half a second to spare: length 4 gives 4.5 s,
            // 135 frames.
            if (len && len->kind == SYM_VAR && len->type == TID_FLOAT) limit = asFloat(len->value) + 0.5;
        }
        f->setInput(CSceneObject::SLOT_A, &a);
        f->setInput(CSceneObject::SLOT_B, &b);
        // The last track: the demo piece when it was loaded, else the treble pulse.
        const Track& music = tracks.back();
        long n = 0;
        for (; n < static_cast<long>(limit * kFps) && !f->isFinished(); ++n)
            if (!frame(rig, *f, music, n)) return;
        if (!f->isFinished()) {
            report("warning", "fade-unfinished", "the fade has not ended after " + number(limit) + " s");
            return;
        }
        const std::vector<unsigned char> last = rig.pixels();
        // Scene B alone, drawn one frame without sound, is compared with the fade's last picture;
        // a mean difference above 12 warns.
        rig.frame(nullptr, 1.0f / kFps, &b);
        if (difference(last, rig.pixels()) > 12)
            report("warning", "fade-end",
                   "the fade's last picture is not the next scene's (" +
                       number(difference(last, rig.pixels())) + " apart)");
    }

    // An overlay over a plain scene: it ends within 10 s of its kill tweak.
    void lintOverlay(PackRig& rig, const std::vector<Track>& tracks, CSceneObject& a) {
        std::unique_ptr<CSceneObject> ov = load();
        if (!ov) return;
        ov->setInput(CSceneObject::SLOT_A, &a);
        const Track& music = tracks.back();
        long n = 0;
        // Two seconds (60 frames) of the overlay running before tweak 0 is set to 1; it then has
        // up to 300 more frames to finish.
        for (; n < 2 * kFps; ++n)
            if (!frame(rig, *ov, music, n)) return;
        ov->setTweak(0, 1.0f);
        for (long end = n + 10 * kFps; n < end && !ov->isFinished(); ++n)
            if (!frame(rig, *ov, music, n)) return;
        if (!ov->isFinished())
            report("warning", "overlay-unfinished",
                   "the overlay has not ended 10 s after tweak 0 was set to 1");
    }

    // Frame time at 512x512 on the kick track, the median of 60 frames.
    void timeScene() {
        // A separate 512x512 rig, so timing does not touch the rig used for the checks.
        PackRig rig(o_.root, 512, 512);
        std::unique_ptr<CSceneObject> s = load();
        if (!s) return;
        // A short three-second set of tracks; index 2 is the kick pattern.
        const Track kick = makeTracks(3, o_.root)[2];
        std::vector<double> ms;
        for (long n = 0; n < 75; ++n) {
            const auto t0 = std::chrono::steady_clock::now();
            if (!frame(rig, *s, kick, n)) return;
            rig.pixels(); // waits for the renderer
            const double d =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            // The first 15 frames are warm-up; of the 60 kept, the middle one after sorting,
            // ms[30], is the median.
            if (n >= 15) ms.push_back(d);
        }
        std::sort(ms.begin(), ms.end());
        out_.push_back({file_, "info", "time", "frame time " + number(ms[ms.size() / 2]) + " ms at 512x512"});
    }

    static std::string number(double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.2f", v);
        return b;
    }

    // Thresholds for the deaf checks, as mean byte differences from the silent picture.
    static constexpr double kDeaf = 3.0;     // mean difference out of 255
    static constexpr double kDeafBand = 1.0; // the same, for one band's pulse

    const LintOptions& o_;
    std::string file_, kind_;
    std::vector<Finding>& out_;
    std::set<std::string> allowed_;
    int64_t maxSteps_ = 0;
};

std::string jsonText(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            out += b;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

bool isDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int runLint(const std::vector<std::string>& args) {
    LintOptions o;
    o.root = zeltcDefaultRoot();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // --root or --seconds given last without a value falls through to the unknown-option
        // branch, since it starts with '-'.
        if (a == "--root" && i + 1 < args.size()) {
            o.root = args[++i];
            if (!o.root.empty() && o.root.back() != '/') o.root += '/';
        } else if (a == "--seconds" && i + 1 < args.size()) {
            char* end = nullptr;
            o.seconds = std::strtod(args[++i].c_str(), &end);
            // Trailing text and values outside 3 to 60 are refused; NaN fails the range test too.
            if (*end || !(o.seconds >= 3 && o.seconds <= 60)) {
                std::fprintf(stderr, "zeltc lint: --seconds wants 3 to 60: %s\n", args[i].c_str());
                return 2;
            }
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--werror") {
            o.werror = true;
        } else if (a == "--no-time") {
            o.timing = false;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "zeltc lint: unknown option %s\n", a.c_str());
            return 2;
        } else if (isDir(a)) {
            DIR* d = opendir(a.c_str());
            std::vector<std::string> found;
            while (dirent* e = d ? readdir(d) : nullptr) {
                const std::string n = e->d_name;
                if (n.size() > 5 && n.compare(n.size() - 5, 5, ".zelt") == 0) found.push_back(a + "/" + n);
            }
            if (d) closedir(d);
            std::sort(found.begin(), found.end());
            o.files.insert(o.files.end(), found.begin(), found.end());
        } else {
            o.files.push_back(a);
        }
    }
    if (o.files.empty()) {
        std::fprintf(stderr, "zeltc lint: no files (give scene files or folders)\n");
        return 2;
    }
    logSetFileLogging(false);
    std::vector<Finding> findings;
    for (const std::string& f : o.files) {
        // An unreadable file becomes an error finding and is not run.
        if (access(f.c_str(), R_OK) != 0) {
            findings.push_back({f, "error", "error", "cannot read the file"});
            continue;
        }
        // A temporary FileLint for each file; all findings accumulate in one list, in file order.
        FileLint(o, f, findings).run();
    }
    int errors = 0, warnings = 0;
    if (o.json) std::printf("[");
    for (size_t i = 0; i < findings.size(); ++i) {
        const Finding& f = findings[i];
        errors += f.severity == "error";
        warnings += f.severity == "warning";
        if (o.json)
            std::printf("%s\n {\"file\": %s, \"severity\": %s, \"check\": %s, \"message\": %s}", i ? "," : "",
                        jsonText(f.file).c_str(), jsonText(f.severity).c_str(), jsonText(f.key).c_str(),
                        jsonText(f.text).c_str());
        else
            std::printf("%s: %s: %s [%s]\n", f.file.c_str(), f.severity.c_str(), f.text.c_str(),
                        f.key.c_str());
    }
    if (o.json) std::printf("\n]\n");
    // The summary goes to stderr, so the JSON on stdout stays valid.
    std::fprintf(stderr, "zeltc lint: %zu file(s), %d error(s), %d warning(s)\n", o.files.size(), errors,
                 warnings);
    return errors > 0 || (o.werror && warnings > 0) ? 1 : 0;
}

} // namespace

#endif

namespace {
// Registered in both builds; only the body of runLint differs.
ZeltcCommand lintCommand("lint",
                         "lint [--root DIR] [--seconds S] [--json] [--werror] [--no-time] FILE|DIR...",
                         runLint);
} // namespace
