// zeltc render: a scene, or the whole pack as the player sequences it, drawn
// offline to numbered PNG files or to a video with the music in it, from a
// sound file. The engine is the plug-in's own (OSMesa natively, the module
// libraries as shared objects); the clock comes from the frame number, every
// random draw from --seed and the sound from the file, so the same arguments
// give the same pictures, byte for byte, on the same machine.
#include "tools/zeltc/Zeltc.h"

#ifndef ZELTC_RENDER

#include <cstdio>

namespace {
int runRender(const std::vector<std::string>&) {
    std::fprintf(stderr, "zeltc render: this zeltc cannot draw; render with the native Linux build "
                         "(build/native/tools/zeltc/zeltc render)\n");
    return 2;
}
} // namespace

#else

#include "app/Zelt.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "render/Image.h"
#include "scene/SceneObject.h"
#include "scene/UserScene.h"
#include "script/Sequencer.h"
#include "sound/Analyse.h"
#include "tools/render/PackRig.h"
#include "tools/wav/Music.h"
#include "tools/wav/Wav.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

const int kRate = kMusicRate;

struct RenderOptions {
    std::string root, scene, audio, out;
    std::string preset = "ultrafast"; // x264's: the fastest keeps up with 60 fps at 1280x720 on two cores
    std::vector<std::string> inputs;  // a fade's two scenes, an overlay's one
    bool pack = false, quiet = false;
    int width = 1280, height = 720, fps = 60;
    double start = 0, seconds = -1;
    unsigned seed = 1;
};

// Thrown for anything that ends the run: its text is printed after "zeltc render: ".
struct RenderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string extension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lower(path.substr(dot));
}

bool number(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && std::isfinite(out);
}

bool integer(const std::string& text, long& out, long low, long high) {
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && out >= low && out <= high;
}

RenderOptions parse(const std::vector<std::string>& args) {
    RenderOptions o;
    o.root = zeltcDefaultRoot();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw RenderError(a + " needs a value");
            return args[++i];
        };
        long n = 0;
        double d = 0;
        if (a == "--root") {
            o.root = value();
            if (!o.root.empty() && o.root.back() != '/') o.root += '/';
        } else if (a == "--pack") {
            o.pack = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--audio") {
            o.audio = value();
        } else if (a == "--inputs") {
            std::string v = value() + ",";
            for (size_t start = 0, comma; (comma = v.find(',', start)) != std::string::npos;
                 start = comma + 1)
                if (comma > start) o.inputs.push_back(v.substr(start, comma - start));
            if (o.inputs.empty() || o.inputs.size() > 2)
                throw RenderError("--inputs wants one or two scene files: " + args[i]);
        } else if (a == "--out") {
            o.out = value();
        } else if (a == "--size") {
            const std::string& v = value();
            const size_t x = v.find('x');
            long w = 0, h = 0;
            if (x == std::string::npos || !integer(v.substr(0, x), w, 16, 4096) ||
                !integer(v.substr(x + 1), h, 16, 4096))
                throw RenderError("--size wants WIDTHxHEIGHT, each 16 to 4096: " + v);
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
        } else if (a == "--fps") {
            if (!integer(value(), n, 1, 240))
                throw RenderError("--fps wants a whole number 1 to 240: " + args[i]);
            o.fps = static_cast<int>(n);
        } else if (a == "--start") {
            if (!number(value(), d) || d < 0)
                throw RenderError("--start wants seconds, 0 or more: " + args[i]);
            o.start = d;
        } else if (a == "--seconds") {
            if (!number(value(), d) || d <= 0)
                throw RenderError("--seconds wants a positive number: " + args[i]);
            o.seconds = d;
        } else if (a == "--preset") {
            static const char* const presets[] = {"ultrafast", "superfast", "veryfast", "faster",  "fast",
                                                  "medium",    "slow",      "slower",   "veryslow"};
            const std::string& v = value();
            if (std::find(std::begin(presets), std::end(presets), v) == std::end(presets))
                throw RenderError("--preset wants one of x264's: ultrafast, superfast, veryfast, faster, "
                                  "fast, medium, slow, slower, veryslow: " +
                                  v);
            o.preset = v;
        } else if (a == "--seed") {
            if (!integer(value(), n, 0, 0x7fffffffL))
                throw RenderError("--seed wants a whole number: " + args[i]);
            o.seed = static_cast<unsigned>(n);
        } else if (!a.empty() && a[0] == '-') {
            throw RenderError("unknown option " + a);
        } else if (o.scene.empty()) {
            o.scene = a;
        } else {
            throw RenderError("one scene at a time (or --pack): " + a);
        }
    }
    if (o.pack == !o.scene.empty()) throw RenderError("give a scene file or --pack");
    if (o.pack && !o.inputs.empty()) throw RenderError("--inputs go with a fade or an overlay, not --pack");
    if (o.audio.empty()) throw RenderError("--audio FILE is needed (the music the scene hears)");
    if (o.out.empty()) throw RenderError("--out DIR or --out FILE.mp4|.webm|.mkv|.gif is needed");
    return o;
}

// ---- Output -----------------------------------------------------------------------

// Where the pictures go: numbered PNG files in a folder, or ffmpeg's input.
class FrameSink {
  public:
    FrameSink(const RenderOptions& o, const std::string& audio) : o_(o) {
        const std::string ext = extension(o.out);
        video_ = ext == ".mp4" || ext == ".webm" || ext == ".mkv" || ext == ".gif";
        discard_ = o.out == "-";
        if (discard_) return;
        if (!video_) {
            if (!ext.empty() && ext != ".png")
                throw RenderError("--out " + o.out + ": a folder, or a .mp4, .webm, .mkv or .gif file");
            if (mkdir(o.out.c_str(), 0777) != 0 && errno != EEXIST)
                throw RenderError("cannot make " + o.out + ": " + std::strerror(errno));
            return;
        }
        const std::string ffmpeg = ffmpegOrFail(("writing " + o.out).c_str());
        temp_ = o.out.substr(0, o.out.size() - ext.size()) + ".part" + ext;
        std::vector<std::string> a = {ffmpeg,
                                      "-hide_banner",
                                      "-loglevel",
                                      "error",
                                      "-y",
                                      "-f",
                                      "rawvideo",
                                      "-pix_fmt",
                                      "rgba",
                                      "-s",
                                      std::to_string(o.width) + "x" + std::to_string(o.height),
                                      "-framerate",
                                      std::to_string(o.fps),
                                      "-i",
                                      "-"};
        if (ext != ".gif") {
            // The music, from the same moment as the pictures.
            a.insert(a.end(), {"-ss", std::to_string(o.start), "-i", audio, "-map", "0:v", "-map", "1:a"});
        }
        if (ext == ".mp4" || ext == ".mkv") {
            // The frames come as the renderer holds them, bottom row first.
            a.insert(a.end(), {"-vf", "vflip"});
            a.insert(a.end(), {"-c:v", "libx264", "-preset", o.preset, "-crf", "18", "-pix_fmt", "yuv420p",
                               "-c:a", "aac", "-b:a", "192k", "-shortest"});
            if (ext == ".mp4") a.insert(a.end(), {"-movflags", "+faststart"});
            a.insert(a.end(), {"-f", ext == ".mp4" ? "mp4" : "matroska"});
        } else if (ext == ".webm") {
            a.insert(a.end(),
                     {"-c:v", "libvpx-vp9", "-b:v", "0", "-crf", "32", "-deadline", "realtime", "-cpu-used",
                      "8", "-row-mt", "1", "-c:a", "libopus", "-shortest", "-f", "webm"});
        } else {
            a.insert(a.end(), {"-vf", "vflip,split[a][b];[a]palettegen[p];[b][p]paletteuse", "-f", "gif"});
        }
        a.push_back(temp_);
        child_ = spawnChild(a, true);
    }
    ~FrameSink() {
        stopWriter();
        if (child_.pid > 0) finishChild(child_);
        if (!temp_.empty()) unlink(temp_.c_str()); // only a finished video is renamed away from it
    }

    // A video takes the frame buffer as it is (RGBA, bottom row first); PNG files RGB, top row first.
    bool wantsRaw() const { return video_ || discard_; }

    void put(long frame, const std::vector<unsigned char>& rgb) {
        if (discard_) return;
        if (!video_) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%06ld.png", frame + 1);
            const std::string path = o_.out + "/" + name, part = o_.out + "/.part-" + name;
            Image image(o_.width, o_.height, 3);
            std::memcpy(image.data(), rgb.data(), rgb.size());
            if (!image.save(part.c_str()) || std::rename(part.c_str(), path.c_str()) != 0) {
                unlink(part.c_str());
                throw RenderError("cannot write " + path + " (is the disk full?)");
            }
            return;
        }
        // The frame joins the writer's queue: the next frame is drawn while
        // this one goes down the pipe, so drawing and encoding overlap.
        std::unique_lock<std::mutex> lock(mutex_);
        if (!writer_.joinable()) writer_ = std::thread([this] { writeFrames(); });
        changed_.wait(lock, [&] { return queue_.size() < kQueued || failed_; });
        if (failed_) throw RenderError("ffmpeg stopped taking frames (see its message above)");
        std::vector<unsigned char> copy;
        if (!spare_.empty()) {
            copy.swap(spare_.back());
            spare_.pop_back();
        }
        copy.assign(rgb.begin(), rgb.end());
        queue_.push_back(std::move(copy));
        changed_.notify_all();
    }

    // The video is complete: ffmpeg ends well and the file takes its name.
    void close() {
        if (!video_) return;
        stopWriter();
        if (failed_) throw RenderError("ffmpeg stopped taking frames (see its message above)");
        const int status = finishChild(child_);
        child_.pid = -1;
        if (status != 0) throw RenderError("ffmpeg failed (exit status " + std::to_string(status) + ")");
        if (std::rename(temp_.c_str(), o_.out.c_str()) != 0)
            throw RenderError("cannot name the video " + o_.out + ": " + std::strerror(errno));
        temp_.clear();
    }

  private:
    static const size_t kQueued = 3; // frames drawn ahead of the encoder

    // The writer thread: frames from the queue down ffmpeg's pipe, in order,
    // until the queue is empty and closed or a write fails.
    void writeFrames() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return !queue_.empty() || closing_; });
            if (queue_.empty()) return;
            std::vector<unsigned char> frame = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            size_t done = 0;
            bool ok = true;
            while (ok && done < frame.size()) {
                const ssize_t n = write(child_.fd, frame.data() + done, frame.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0)
                    ok = false;
                else
                    done += static_cast<size_t>(n);
            }
            lock.lock();
            spare_.push_back(std::move(frame));
            if (!ok) failed_ = true;
            changed_.notify_all();
            if (!ok) return;
        }
    }

    void stopWriter() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        if (writer_.joinable()) writer_.join();
    }

    const RenderOptions& o_;
    bool video_ = false;
    bool discard_ = false; // --out -: drawn and read back, kept nowhere (for timing)
    std::string temp_;
    ChildProcess child_;
    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<unsigned char>> queue_;
    std::vector<std::vector<unsigned char>> spare_; // written frames' buffers, used again
    bool closing_ = false, failed_ = false;
};

// ---- Progress ----------------------------------------------------------------------

class Progress {
  public:
    Progress(long total, bool quiet) : total_(total), quiet_(quiet), tty_(isatty(2) != 0) {}
    void frame(long done) {
        if (quiet_) return;
        const double elapsed = seconds();
        const bool last = done == total_;
        if (tty_) {
            if (!last && elapsed - shown_ < 0.25) return;
        } else if (!last && done * 10 / total_ == (done - 1) * 10 / total_) {
            return;
        }
        shown_ = elapsed;
        const double rate = elapsed > 0 ? done / elapsed : 0;
        const double left = rate > 0 ? (total_ - done) / rate : 0;
        if (tty_) {
            const int width = 30, filled = static_cast<int>(width * done / total_);
            std::fprintf(stderr, "\r[%s%s] %ld/%ld frames, %.1f frames/s, %.0f s left ",
                         std::string(static_cast<size_t>(filled), '#').c_str(),
                         std::string(static_cast<size_t>(width - filled), '.').c_str(), done, total_, rate,
                         left);
            if (last) std::fprintf(stderr, "\n");
        } else {
            std::fprintf(stderr, "zeltc render: %ld/%ld frames, %.1f frames/s, %.0f s left\n", done, total_,
                         rate, left);
        }
    }

  private:
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    }
    long total_;
    bool quiet_, tty_;
    double shown_ = -1;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

// ---- The run ----------------------------------------------------------------------

int render(const RenderOptions& o) {
    const std::vector<int16_t> music = readMusic(o.audio);
    const double length = static_cast<double>(music.size() / 2) / kRate;
    if (o.start >= length)
        throw RenderError("--start is past the end of the music (" + std::to_string(length) + " s)");
    const double seconds = o.seconds > 0 ? o.seconds : length - o.start;
    const long frames = std::max(1L, std::lround(seconds * o.fps));

    logSetFileLogging(false);
    PackRig rig(o.root, o.width, o.height);
    if (!rig.ok())
        throw RenderError("no module libraries in " + o.root + "dll (give the installation with --root)");
    rig.setSeed(o.seed);
    std::unique_ptr<CSceneObject> single;
    std::vector<std::unique_ptr<CSceneObject>> inputs;
    if (!o.pack) {
        try {
            for (const std::string& in : o.inputs) {
                inputs.emplace_back(loadUserScene(in.c_str()));
                inputs.back()->reset();
            }
            single.reset(loadUserScene(o.scene.c_str()));
        } catch (const std::exception& e) {
            throw RenderError(e.what());
        }
        single->reset();
        // A fade draws from the first scene to the second; an overlay over the first.
        for (size_t k = 0; k < inputs.size(); ++k)
            single->setInput(k == 0 ? CSceneObject::SLOT_A : CSceneObject::SLOT_B, inputs[k].get());
    } else {
        // The player's first-start preferences: the pack's weights, so scenes
        // play as long and as often as they do there.
        writeDefaults(rig.settings());
        for (const char* kind : {"scene", "fade", "overlay"})
            for (const std::string& file : packFiles(o.root, kind))
                rig.load(file);
        if (rig.sceneCount() == 0) throw RenderError("no scenes in " + o.root + "data/predefine");
        rig.sequencer().setLock(false);
    }

    FrameSink sink(o, o.audio);
    Progress progress(frames, o.quiet);
    std::vector<int16_t> block(2 * CAnalyse::PAIRS);
    const float dt = 1.0f / static_cast<float>(o.fps);
    // The 512 pairs from frame n's moment (n below 0: before --start).
    auto fill = [&](long n) {
        const size_t at =
            static_cast<size_t>(std::llround((o.start + static_cast<double>(n) / o.fps) * kRate));
        for (size_t i = 0; i < CAnalyse::PAIRS; ++i)
            for (size_t ch = 0; ch < 2; ++ch)
                block[2 * i + ch] = 2 * (at + i) + ch < music.size() ? music[2 * (at + i) + ch] : 0;
    };
    // The analyser hears up to ten seconds of the music before --start, frame by
    // frame and drawing nothing: its levels have settled as in a player that
    // has been playing, instead of starting cold (a loud, jumpy first seconds).
    for (long n = -std::min(std::lround(o.start * o.fps), 10L * o.fps); n < 0; ++n) {
        fill(n);
        rig.listen(block.data());
    }
    for (long n = 0; n < frames; ++n) {
        // The clock is the frame number; the sound the 512 pairs from that moment.
        fill(n);
        try {
            rig.frame(block.data(), dt, single.get());
        } catch (const std::exception& e) {
            throw RenderError("frame " + std::to_string(n + 1) + ": " + e.what());
        }
        if (sink.wantsRaw())
            sink.put(n, rig.rawPixels());
        else
            sink.put(n, rig.pixels());
        progress.frame(n + 1);
    }
    sink.close();
    if (!o.quiet) std::fprintf(stderr, "zeltc render: %ld frames into %s\n", frames, o.out.c_str());
    return 0;
}

int runRender(const std::vector<std::string>& args) {
    signal(SIGPIPE, SIG_IGN); // a failed encoder is an error of write(), not the end of zeltc
    try {
        return render(parse(args));
    } catch (const RenderError& e) {
        std::fprintf(stderr, "zeltc render: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zeltc render: %s\n", e.what());
        return 1;
    }
}

} // namespace

#endif

namespace {
ZeltcCommand
    renderCommand("render",
                  "render [--root DIR] (SCENE.zelt [--inputs A.zelt[,B.zelt]] | --pack) --audio FILE "
                  "[--size WxH] [--fps N] [--start S] [--seconds S] [--seed N] [--preset X264] [--quiet] "
                  "--out DIR|FILE.mp4|.webm|.mkv|.gif|-",
                  runRender);
} // namespace
