// zelt, the Linux program: the plug-in's engine, pack, menu, console,
// on-screen display and remote in an SDL2 window, listening to what the
// desktop plays (the monitor of the default output), to another capture
// device, or to a file it plays itself.
#include <SDL.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/Zelt.h"
#include "core/Engine.h"
#include "core/EngineApi.h"
#include "core/Log.h"
#include "core/Os.h"
#include "render/GLWindow.h"
#include "sound/Analyse.h"
#include "sound/WaveIn.h"
#include "tools/wav/Music.h"
#include "tools/zelt/FilePlayer.h"
#include "tools/zelt/FramePacer.h"
#include "tools/zelt/ZeltOptions.h"

static const char kUnit[] = "zelt";

namespace {

// The handler only sets this flag; the main loop polls it once per frame and ends the run cleanly.
volatile std::sig_atomic_t signalled = 0;
void onSignal(int) { signalled = 1; }

bool isDir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p, for the user's folders.
void makeDirs(const std::string& path) {
    // Starts at 1 so the leading '/' of an absolute path does not give mkdir(""); "/a/b" creates
    // "/a", then "/a/b". Folders that already exist make mkdir fail, which is ignored.
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

std::string exeDir() {
    std::vector<char> buffer(4096);
    // One byte is kept spare; readlink writes no terminator, so the string is built from the
    // returned length n.
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return ".";
    std::string path(buffer.data(), static_cast<size_t>(n));
    // Drops the executable's name, leaving its folder.
    return path.substr(0, path.find_last_of('/'));
}

double seconds(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    // For example 3 s and 500000000 ns give 3.5.
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

int listDevices() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "zelt: no sound system (%s)\n", SDL_GetError());
        return 1;
    }
    const std::vector<std::string> names = WaveIn::devices();
    if (names.empty()) std::printf("(no capture devices)\n");
    for (const std::string& n : names)
        std::printf("%s\n", n.c_str());
    return 0;
}

double refreshRate() {
    SDL_DisplayMode mode;
    // A rate of 0 means SDL does not know it, so 60 Hz is assumed.
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) return mode.refresh_rate;
    return 60.0;
}

int run(const ZeltOptions& options) {
    Installation install;
    auto exists = [](const std::string& p) { return isDir(p); };
    // First the installation around the executable (or --root); only without --root, the build
    // tree whose path is compiled in.
    if (!findInstallation(exeDir(), options.root, exists, install) &&
        !(options.root.empty() && findInstallation("", ZELT_BUILD_TREE, exists, install))) {
        std::fprintf(stderr, "zelt: no installation found%s%s (share/zelt/data beside bin/, or --root DIR)\n",
                     options.root.empty() ? "" : " in ", options.root.c_str());
        return 1;
    }
    const UserFolders user = userFolders([](const char* name) { return std::getenv(name); });
    // Created before the paths are set, so the preferences, the log and user scenes have somewhere
    // to go.
    makeDirs(user.config);
    makeDirs(user.data + "scenes");
    setZeltPaths(install, user);

    std::unique_ptr<FilePlayer> player;
    if (!options.audio.empty()) {
        try {
            // The file is decoded before the engine starts; a decoding failure ends the program
            // with status 1 and its message.
            player.reset(new FilePlayer(readMusic(options.audio)));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zelt: %s\n", e.what());
            return 1;
        }
    }
    WaveIn::setDevice(options.device);

    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    // A write to a closed pipe or socket then returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    // The engine captures sound only when no file is being played.
    const bool capture = !player;
    // Cleared first, so logFatalHappened reports only what this start-up logs.
    logClearFatal();
    const bool started =
        guardedLogged(SRCPOS, "Start-up failed", false, [&] { return engineInit(nullptr, capture) == 0; });
    if (!started || logFatalHappened()) {
        // The engine is shut down even after a failed start, to release what it did set up.
        guardedLoggedVoid(SRCPOS, "Shut-down failed", [] { engineKill(); });
        std::fprintf(stderr, "zelt: the engine could not start (see %s)\n", dataPaths().logFile.c_str());
        return 1;
    }

    GLWindow& window = *engine().window;
    // Set before FramePacer reads swapIntervalSet, so an unpaced run never counts as vsync.
    if (options.unpaced) window.swapInterval(0);
    FramePacer pacer(refreshRate(), window.swapIntervalSet() == 1);
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    CpuShare cpu(static_cast<int>(cores > 0 ? cores : 1));
    const double begin = seconds(CLOCK_MONOTONIC);
    // Started after the engine is up, so playback and the first frames begin together.
    if (player) player->start(os::ticks());
    bool timerNoted = false;

    int result = 0;
    for (;;) {
        if (window.messagePump() || engineState().stopping || signalled) break;
        const double now = seconds(CLOCK_MONOTONIC);
        if (options.seconds > 0 && now - begin >= options.seconds) break;
        if (player) {
            const unsigned ms = os::ticks();
            // Reaching the end of the file ends the run with status 0.
            if (player->finished(ms)) break;
            engineState().lastHostRender = ms;
            // Blocks already heard go to the analyser on this thread before the frame is drawn, so
            // the picture follows the sound just played.
            player->playedBlocks(ms, [](const int16_t* block) { engine().analyse->analyse(block); });
        }
        const int frame = guardedLogged(SRCPOS, "Frame failed", -1, [] { return renderFrame(); });
        // A nonzero frame result ends the loop; the exit status is 1 only when a fatal error was
        // logged.
        if (frame != 0 || logFatalHappened()) {
            result = logFatalHappened() ? 1 : 0;
            break;
        }
        // sample returns true at most twice a second, so the on-screen line is rebuilt only then;
        // it is skipped while engine().api is null.
        if (cpu.sample(seconds(CLOCK_PROCESS_CPUTIME_ID), now) && engine().api)
            engine().osdStatus = cpu.line(engine().api->frameTime) + (options.unpaced ? "  unpaced"
                                                                      : pacer.timed() ? "  timer"
                                                                                      : "  vsync");
        // Measured after the frame and its statistics, so the sleep is what remains of the refresh
        // period.
        const double sleep = options.unpaced ? 0.0 : pacer.afterFrame(seconds(CLOCK_MONOTONIC));
        // Logged once, when vsync has been found to have no effect or was never set.
        if (pacer.timed() && !timerNoted && !options.unpaced) {
            timerNoted = true;
            logInfo(SRCPOS, "Frames paced by a timer", std::to_string(1.0 / pacer.period()).c_str());
        }
        if (sleep > 0) std::this_thread::sleep_for(std::chrono::duration<double>(sleep));
    }
    if (signalled) logInfo(SRCPOS, "Ended by a signal");
    // Runs after a signal, the end of the file, --seconds or a failed frame alike.
    guardedLoggedVoid(SRCPOS, "Shut-down failed", [] { engineKill(); });
    return result;
}

} // namespace

int main(int argc, char** argv) {
    ZeltOptions options;
    std::string error;
    // argv + 1 skips the program's name.
    if (!parseZeltOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "zelt: %s\n%s", error.c_str(), zeltUsage());
        // Status 2 marks a command-line error.
        return 2;
    }
    if (options.help) {
        std::printf("%s", zeltUsage());
        return 0;
    }
    int result = options.listDevices ? listDevices() : run(options);
    // Runs after either path, since both may have started SDL subsystems.
    SDL_Quit();
    return result;
}
