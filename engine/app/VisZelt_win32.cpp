// The Winamp visualization plug-in entry: the one export, the header and
// module records, and the four callbacks that drive the engine. Nothing thrown
// inside the engine may reach the player: every callback catches.
//
// A fatal error (its line logged, its box shown) ends the visualization
// through the host's own contract, never the host's process: Init releases
// what it built and returns 1; Render returns non-zero, and the host then
// calls Quit, which shuts the engine down as usual. The host can start the
// visualization again afterwards.
#include <windows.h>

#include <string>

#include "core/Engine.h"
#include "core/EngineApi.h"
#include "core/Log.h"
#include "core/Os.h"
#include "app/Zelt.h"
#include "core/ZeltException.h"
#include "hosts/WinampVis.h"
#include "sound/Analyse.h"

static const char kUnit[] = "Zelt";

namespace {

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zelt";

// Returns the install directory, or nothing after an error box.
bool findInstallDir(std::string& dir) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        MessageBoxA(nullptr, "Could not Open Registry Key...\n - is Zelt Installed Properly?", "Zelt Error",
                    MB_OK);
        return false;
    }
    // The value is read into a bounded buffer and always terminated.
    char value[2048 + 1] = {};
    DWORD type = 0, size = 2048;
    LONG rc = RegQueryValueExA(key, "UninstallString", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) {
        MessageBoxA(nullptr, "Could not Open Registry Value...\n - is Zelt Installed Properly?", "Zelt Error",
                    MB_OK);
        return false;
    }
    dir = installDirFromUninstallString(value);
    return true;
}

bool engineRunning = false;

void config(winampVisModule* module) {
    MessageBoxA(module ? module->hwndParent : nullptr,
                "To Configure Zelt, Start the Visualization,\npress Enter and select 'Settings' "
                "from\nthe Window.",
                "Configuration", MB_OK);
}

// The engine shut down, whatever happens on the way (engineKill goes on
// past a step that fails).
void shutDown() {
    guardedLoggedVoid(SRCPOS, "Shut-down failed", [] { engineKill(); });
}

int init(winampVisModule* module) {
    std::string dir;
    if (!findInstallDir(dir)) return 1;
    const bool started = guardedLogged(SRCPOS, "Start-up failed", false, [&] {
        logClearFatal();
        buildDataPaths(dir.c_str()); // a backslash is added when it has none
        engine().hostWindow = module->hwndParent;
        return engineInit(module->hDllInstance, false) == 0;
    });
    if (started && !logFatalHappened()) {
        engineRunning = true;
        return 0;
    }
    // The host will not call Quit: the half-started engine is shut down
    // here, so nothing leaks and a later Init starts afresh.
    shutDown();
    return 1;
}

// After a fatal error the visualization stops: the host ends it and calls Quit.
int stopAfterFatal() {
    engineState().stopping = true;
    return 1;
}

int render(winampVisModule* module) {
    if (logFatalHappened()) return stopAfterFatal();
    const int result = guardedLogged(SRCPOS, "Frame failed", 1, [&] {
        engine().hostWindow = module->hwndParent;
        if (!engineRunning || engineState().stopping) return -1;
        engineState().lastHostRender = os::ticks();
        int16_t pairs[CAnalyse::PAIRS * 2];
        pairsFromWaveform(module->waveformData, pairs);
        engine().analyse->analyse(pairs);
        if (renderFrame() != 0) return 1;
        module->latencyMs = latencyMs(engineApi()->frameTime);
        return 0;
    });
    // A fatal error, thrown or swallowed on its way, ends the visualization.
    if (logFatalHappened()) return stopAfterFatal();
    return result;
}

void quit(winampVisModule*) {
    if (!engineRunning) return;
    engineRunning = false;
    shutDown();
}

char headerDescription[] = "Zelt   -= http://zelt.example.org =-";
char moduleDescription[] = "Zelt Standard";

winampVisModule module = {
    moduleDescription, nullptr, nullptr, 0, 0, 25, 0, 0, 2, {}, {}, config, init, render, quit, nullptr};

winampVisModule* getModule(int index) { return index == 0 ? &module : nullptr; }

winampVisHeader header = {WINAMP_VIS_HEADER_VERSION, headerDescription, getModule};

} // namespace

extern "C" winampVisHeader* winampVisGetHeader() { return &header; }
