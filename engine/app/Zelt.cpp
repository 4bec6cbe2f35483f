/*
 * Holds the portable pieces that the lifecycle and the plug-in entry share: one engine state, the
 * preferences of a fresh file, the frame clock and its pacing, the splash fade, the scene folder
 * list, the window's place, and converters for host data such as the install directory, the
 * waveform samples and the latency. engineState is the only function that keeps data of its own;
 * the clock and the splash read and update whatever state they are passed, so they can be driven
 * with any state and clock values.
 */
#include "app/Zelt.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/EngineApi.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "sound/Analyse.h"

// A function-local static is built on the first call, and every caller then shares that one
// object.
EngineState& engineState() {
    static EngineState state;
    return state;
}

namespace {
struct DefaultSetting {
    const char* key;
    const char* value;
};

// A fresh preferences file. These differ in places from the defaults that the
// readers pass for keys missing from an existing file (window position, full
// screen size, "sys/log", "sys/scene/count"): both are intended.
const DefaultSetting kDefaults[] = {
    {"gl/pbuffer/width", "1024"},
    {"gl/pbuffer/height", "512"},
    {"gl/pbuffer", "0"},
    {"gl/fullscreen", "0"},
    {"gl/queryfs", "0"},
    {"gl/bpp", "32"},
    {"gl/prerendertex", "0"},
    {"gl/cap", "0.0"},
    {"gl/step", "0"},
    {"window/width", "512"},
    {"window/height", "384"},
    {"window/top", "32"},
    {"window/left", "32"},
    {"window/top", "12"},
    {"window/left", "24"},
    {"window/toolwin", "0"},
    {"fullscreen/monitor", "-1"},
    {"fullscreen/left", "0"},
    {"fullscreen/right", "0"},
    {"fullscreen/width", "640"},
    {"fullscreen/height", "480"},
    {"fullscreen/refreshrate", "0"},
    {"fullscreen/vsync", "1"},
    {"osd/fps", "1"},
    {"osd/pbuffer", "0"},
    {"osd/scenename", "0"},
    {"network/enabled", "0"},
    {"network/port", "8888"},
    {"network/thumbx", "64"},
    {"network/thumby", "48"},
    {"sys/dump_code", "0"},
    {"sys/dump_type", "0"},
    {"sys/dump_sym", "0"},
    {"sys/make_txt", "0"},
    {"sys/log", "0"},
    {"sys/framesleeptime", "0"},
    {"sys/seed", "0"},
    {"user/backspace_to_escape", "0"},
    {"sys/scene/count", "1"},
    {"sys/scene/0", ""},
    {"key/VK_F1+", "togglefullscreen()"},
    {"key/VK_F3+", "setlock([1])"},
    {"key/VK_F4+", "setlock([0]);changescene(randomscene(),randomfade())"},
    {"key/VK_F8+", "screenshot(nextfile([screen],[.jpg]))"},
    {"key/VK_F9+", "miniscreenshot(getinf(getcurrentscene(),[file]))"},
    {"key/ZELT_START+", "addoverlay(find([name],[Sound Check]))"},
};

// Weights of the shipped pack (data\predefine): a scene's chance and mean
// play time in seconds, a fade's chance. The strongest scenes, the flows that
// move the whole picture, come up most and stay longest; the calm, plain
// fades come up most.
const DefaultSetting kPackWeights[] = {
    {"prefs/nebula_drift", "18"},   {"prefs/deep_current", "18"},   {"prefs/ink_water", "18"},
    {"prefs/aurora", "18"},         {"prefs/ember_storm", "17"},    {"prefs/liquid_kaleidoscope", "17"},
    {"prefs/solar_wind", "16"},     {"prefs/neon_rain", "16"},      {"prefs/hypnotic_zoom", "15"},
    {"prefs/smoke_tunnel", "15"},   {"prefs/thermal_bloom", "14"},  {"prefs/lava_lamp", "13"},
    {"prefs/neon_tunnel", "18"},    {"prefs/galaxy", "16"},         {"prefs/warp_field", "16"},
    {"prefs/starfield", "15"},      {"prefs/spectral_bloom", "14"}, {"prefs/kaleidoscope", "14"},
    {"prefs/stripe_vortex", "13"},  {"prefs/fountain", "13"},       {"prefs/trail_scope", "12"},
    {"prefs/neon_valley", "12"},    {"prefs/plasma_orb", "12"},     {"prefs/spectrum_ridges", "11"},
    {"prefs/checker_tunnel", "11"}, {"prefs/rainbow_bars", "10"},   {"prefs/fade_crossfade", "15"},
    {"prefs/fade_flash", "8"},      {"prefs/fade_dip", "8"},        {"prefs/fade_sweep", "10"},
    {"prefs/fade_iris", "8"},       {"prefs/fade_dissolve", "12"},  {"prefs/fade_zoom", "10"},
    {"prefs/fade_melt", "10"},      {"prefs/fade_swirl", "10"},
};
} // namespace

// The analyser's band keys come last, from the analyser's own table.
void writeDefaults(CSettings& settings) {
    for (const DefaultSetting& d : kDefaults)
        settings.SET(d.key, d.value);
    for (const DefaultSetting& d : kPackWeights)
        settings.SET(d.key, d.value);
    for (const SoundBandKey& k : kSoundBandKeys)
        settings.SET(k.key, k.firstStart);
}

// Clamps "gl/step" into (0, 1]: 0.5 stays 0.5, 2.0 becomes 1.0, and a negative, zero or missing
// value, or no settings, gives 0, which means the wall clock.
float frameStep(const CSettings* settings) {
    const float step = settings ? settings->getFloat("gl/step", 0.0f) : 0.0f;
    if (!(step > 0.0f)) return 0.0f; // also not a number
    return step < 1.0f ? step : 1.0f;
}

// Returns false and skips the frame while the smoothed frame time is under the cap. For example,
// with a frameTime of 0.02 and a dt of 0.01, the smoothed value is 0.019; a cap of 0.02 rejects
// it, and a later call with a longer dt passes. A rejected call changes only api.time and
// steppedTime, and only in wall-clock mode.
bool frameClockTick(EngineState& state, EngineApi& api, unsigned now, const CSettings* settings) {
    const float step = frameStep(settings);
    if (step == 0.0f) { // the wall clock; a step set later goes on from here
        api.time = static_cast<float>((now - state.startTick) * 0.001);
        state.steppedTime = api.time;
    }
    float dt = static_cast<float>((now - state.lastFrameTick) * 0.001);
    // The 1 ms floor keeps a repeated tick moving the average instead of pulling it toward zero.
    if (dt < 0.001f) dt = 0.001f;
    // In stepped mode, smoothing uses pacedTime because api.frameTime is overwritten with the step
    // below and would otherwise feed the step back into the average.
    const float paced = step > 0.0f ? state.pacedTime : api.frameTime;
    float smoothed = paced * 0.9f + dt * 0.1f;
    if (smoothed < state.frameCap) return false;
    state.lastFrameTick = now;
    state.pacedTime = smoothed;
    api.frameTime = smoothed;
    if (step > 0.0f) {
        state.steppedTime += step;
        api.time = static_cast<float>(state.steppedTime);
        api.frameTime = step;
    }
    // The cap is read again after each accepted frame, so a changed "gl/cap" applies from the next
    // call.
    state.frameCap = settings ? settings->getFloat("gl/cap", 0.0f) : 0.0f;
    state.totalFrames += 1;
    // In stepped mode this adds the step, not the measured time.
    state.totalTime += api.frameTime;
    return true;
}

bool watchdogDue(const EngineState& state, unsigned now) {
    // Due only in host-fed mode, once more than WATCHDOG_PERIOD_MS has passed since the last
    // Render call.
    return state.hostFed && now - state.lastHostRender > WATCHDOG_PERIOD_MS;
}

// Splash time advances by five times the frame time, so its 10 units last about 2 s. The black
// layer fades out over the first unit. After unit 8, the overlay follows cos((t−8)·π/4) and
// reaches 0 at unit 10. Past that point, or when inactive, the splash is switched off and a
// default frame is returned.
SplashFrame splashStep(EngineState& state, float frameTime) {
    SplashFrame f;
    if (state.splashTime >= 10.0f || !state.splashActive) {
        state.splashActive = false;
        return f;
    }
    f.draw = true;
    if (state.splashTime < 1.0f) f.blackAlpha = 1.0f - state.splashTime;
    f.overlayAlpha = 1.0f;
    if (state.splashTime > 8.0f) f.overlayAlpha = std::cos((state.splashTime - 8.0f) * 0.785398f);
    state.splashTime += 5.0f * frameTime;
    return f;
}

std::vector<std::string> sceneDirectories(const CSettings& settings, const std::string& predefineDir) {
    enum { PATH_MAX_CHARS = 1023 };
    std::vector<std::string> dirs, seen;
    // A count of zero or below reads no folder and gives an empty list.
    int count = settings.getInt("sys/scene/count", 0);
    if (count > SCENE_FOLDERS_MAX) {
        char detail[64];
        std::snprintf(detail, sizeof detail, "%d (the first %d are read)", count,
                      static_cast<int>(SCENE_FOLDERS_MAX));
        logWarn("Zelt", "Too many scene folders", detail);
        count = SCENE_FOLDERS_MAX;
    }
    for (int i = 0; i < count; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "sys/scene/%d", i);
        const char* entry = settings.getString(key, "");
        // Entry 0 is kept even when empty, which gives the predefine folder itself; later empty
        // entries are skipped.
        if (i > 0 && !*entry) continue;
        std::string dir = predefineDir + entry;
        // The cut comes before the comparison, so paths that differ only past 1023 characters
        // count as one folder.
        if (dir.size() > PATH_MAX_CHARS) dir.resize(PATH_MAX_CHARS);
        // The same folder however it is written: letter case, a trailing separator.
        std::string same = dir;
        while (!same.empty() && (same.back() == '\\' || same.back() == '/'))
            same.pop_back();
        for (char& c : same)
            c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        bool known = false;
        for (const std::string& s : seen)
            known = known || s == same;
        if (known) continue;
        seen.push_back(same);
        dirs.push_back(dir);
    }
    return dirs;
}

std::string installDirFromUninstallString(const char* value) {
    std::string text = value ? value : "";
    std::string::size_type slash = text.rfind('\\');
    if (slash != std::string::npos) text.erase(slash + 1);
    std::string::size_type start = text.find_first_not_of('"');
    return start == std::string::npos ? std::string() : text.substr(start);
}

// Reads the first 512 of each channel's 576 bytes as signed samples scaled by 256 and interleaves
// them, channel 0 at even indexes and channel 1 at odd ones, so pairs must hold 1024 values; a
// byte of 0x80 becomes −32768.
void pairsFromWaveform(const unsigned char (*waveform)[576], int16_t* pairs) {
    for (int i = 0; i < 512; ++i) {
        pairs[2 * i] = static_cast<int16_t>(static_cast<signed char>(waveform[0][i]) * 256);
        pairs[2 * i + 1] = static_cast<int16_t>(static_cast<signed char>(waveform[1][i]) * 256);
    }
}

// The product is rounded to single precision first (a stored float), so the
// 32-bit build's x87 excess precision cannot turn 0.02 s into 19 ms.
int latencyMs(float frameTime) {
    volatile float ms = frameTime * 1000.0f;
    // The conversion truncates toward zero, so 0.0255 s gives 25 ms.
    return static_cast<int>(ms);
}

bool osVersionAccepted(unsigned long platformId, unsigned long major, unsigned long minor) {
    // The platform id must be 1 or 2 and the version above 4.0: 4.10 and 5.0 pass, 4.0 fails.
    return (platformId == 1 || platformId == 2) && (major > 4 || (major == 4 && minor > 0));
}

// A substring match on the renderer name; a null name counts as not software.
bool softwareRenderer(const char* renderer) { return renderer && std::strstr(renderer, "GDI Generic"); }

// Windowed, the place is the four "window/" keys. Full screen, a non-negative "fullscreen/monitor"
// asks monitorRect for that monitor, and the negative special values pick a mode, a rectangle from
// the preferences or the whole virtual screen.
WindowPlace windowPlace(const CSettings& settings,
                        const std::function<bool(int index, ScreenRect& rect)>& monitorRect,
                        const ScreenRect& virtualScreen) {
    WindowPlace place;
    ScreenRect& r = place.rect;
    place.fullScreen = settings.getInt("gl/fullscreen", 0) != 0;
    if (!place.fullScreen) {
        r.left = settings.getInt("window/left", 32);
        r.top = settings.getInt("window/top", 32);
        r.width = settings.getInt("window/width", 512);
        r.height = settings.getInt("window/height", 384);
        return place;
    }
    int monitor = settings.getInt("fullscreen/monitor", MONITOR_CHANGE_MODE);
    if (monitor >= 0 && !monitorRect(monitor, r)) {
        // monitorRect may have written part of the rectangle before failing, so the rectangle is
        // cleared before falling back to a mode change.
        r = ScreenRect();
        place.monitorMissing = true;
        monitor = MONITOR_CHANGE_MODE;
    }
    if (monitor == MONITOR_CHANGE_MODE) {
        r.left = r.top = 0;
        r.width = settings.getInt("fullscreen/width", 1024);
        r.height = settings.getInt("fullscreen/height", 768);
        place.changeMode = true;
    } else if (monitor == MONITOR_RECTANGLE) {
        r.left = settings.getInt("fullscreen/left", 0);
        r.top = settings.getInt("fullscreen/top", 0);
        r.width = settings.getInt("fullscreen/width", 1024);
        r.height = settings.getInt("fullscreen/height", 768);
    } else if (monitor == MONITOR_VIRTUAL_SCREEN) {
        r = virtualScreen;
    } else if (monitor < 0) {
        r = ScreenRect(); // an unknown negative value: an empty rectangle, as before
    }
    return place;
}
