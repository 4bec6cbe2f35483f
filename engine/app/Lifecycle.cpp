// The engine's start-up, shut-down and frame loop, and what a key, a
// character or the watchdog does: everything of the lifecycle that is the
// same for the plug-in's window and the Linux program's. The platform halves
// (Lifecycle_win32.cpp, Lifecycle_sdl.cpp) make the window and translate its
// messages.
#include "app/Zelt.h"

#include "render/ZeltGl.h"
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Lifecycle.h"
#include "core/Engine.h"
#include "core/EngineApi.h"
#include "core/GlError.h"
#include "core/Log.h"
#include "core/Os.h"
#include "core/Settings.h"
#include "core/StepTimes.h"
#include "core/ZeltException.h"
#include "net/Network.h"
#include "render/Image.h"
#include "render/ListRenderTex.h"
#include "render/ListTex.h"
#include "render/GLWindow.h"
#include "render/ZeltGlExt.h"
#include "scene/SceneObject.h"
#include "scene/lang/usProcs.h"
#include "script/KeyBindings.h"
#include "script/ListScene.h"
#include "script/Script.h"
#include "script/ScriptHost.h"
#include "script/Sequencer.h"
#include "script/SequencerHost.h"
#include "sound/Analyse.h"
#include "sound/WaveIn.h"
#include "scene/APIProcs.h"
#include "scene/ModuleIndex.h"
#include "scene/UserScene.h"
#include "ui/StartupScr.h"
#include "ui/UserInterface.h"

static const char kUnit[] = "Zelt";
static const char kVersion[] = "1.23";

namespace {

EngineApi* api = nullptr;
bool windowLive = false; // the render window and its context exist

// What the script commands may ask of the engine itself: the full-screen
// request and pictures of the frame. A picture is taken at the end of the next
// drawn frame, from the back buffer before it is swapped (the only buffer that
// reads back reliably), so it shows a whole frame.
class EngineHost : public SequencerHost {
  public:
    bool requestFullScreenToggle() override {
        EngineSingletons& e = engine();
        if (e.pendingRequest != ENGINE_REQUEST_NONE) return false;
        e.pendingRequest = ENGINE_REQUEST_FULLSCREEN;
        return true;
    }
    bool screenshot(const char* file) override {
        pending_.push_back({file, 0, 0});
        return true;
    }
    // Saved by the next top-level scene render, so it has the scene's full size.
    bool largeScreenshot(const char* file) override {
        engine().pendingScreenshot = file ? file : "";
        return true;
    }
    bool miniScreenshot(const char* file, int width, int height) override {
        if (width <= 0 || height <= 0) return false;
        pending_.push_back({file, width, height});
        return true;
    }
    // Saving has no failure result; a picture that cannot be written is logged.
    void savePending() {
        for (const Picture& p : pending_) {
            bool saved;
            if (p.width == 0) {
                saved = saveFrameBuffer(p.file.c_str());
            } else {
                std::remove(p.file.c_str());
                saved = saveThumbnail(p.file.c_str(), p.width, p.height);
            }
            if (!saved) logWarn(SRCPOS, "Could not save screenshot", p.file.c_str());
        }
        pending_.clear();
    }
    void clear() { pending_.clear(); }

  private:
    struct Picture {
        std::string file;
        int width, height; // 0: the whole frame
    };
    std::vector<Picture> pending_;
};
EngineHost engineHost;

// What turns a scene file into a scene object for the scene list: the
// engine's own loads a CUserScene (one that cannot be loaded is destroyed
// before its error goes on to the scene list).
SceneFactory sceneFactory = loadUserScene;

// The sequencer's random source: the C library's generator, seeded once by
// engineInit, cut to the 0..32767 that the draws are defined on.
int sequencerRandom() { return std::rand() & 0x7FFF; }

const char* fileNameOf(const CSceneObject* scene) {
    const char* text = scene ? scene->info("filename") : nullptr;
    return text ? text : "null";
}

// An error out of the scenes' frame is fatal, naming what was on screen.
[[noreturn]] void renderingError(const char* text) {
    const CSequencer& sequencer = *engine().sequencer;
    std::string message = std::string("Rendering Error, current = ") + fileNameOf(sequencer.current()) +
                          ", next = " + fileNameOf(sequencer.next()) +
                          ", fade = " + fileNameOf(sequencer.fade());
    logFatal(SRCPOS, message.c_str(), text);
}

int setting(const char* key, int def) { return engine().settings->getInt(key, def); }

// A key binding or the interpreter failing an assertion must not stop the
// engine or reach the host: it is logged and the engine goes on.
void runBinding(int eventCode) {
    try {
        keyHandle(eventCode);
    } catch (const ZeltException& e) {
        logWarn(SRCPOS, "Key binding failed", e.text());
    }
}

void drawSplashBlack(float alpha) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.0f, 0.0f, 0.0f, alpha);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// Runs one part of the shut-down. A part that fails (a fatal error among
// them, whose box has been shown) does not keep the later ones from running:
// the preferences are still written and the engine still ends properly.
template <typename Fn> void shutdownStep(Fn fn) { guardedLoggedVoid(SRCPOS, "Shut-down step failed", fn); }

// One shut-down step: its log line, then the object goes and its pointer is
// cleared (an absent object is simply not there).
template <typename T, typename Delete = std::default_delete<T>>
void killStep(const char* step, T*& object, Delete destroy = Delete()) {
    logInfo(SRCPOS, step);
    T* gone = object;
    object = nullptr;
    shutdownStep([&] { destroy(gone); });
}

// A start-up step on the start-up screen (drawn and presented at once).
void startupStatus(const char* text) {
    StepTimes::Scope timed(startupTimes(), "start-up screen");
    if (engine().startup) engine().startup->status(text);
}

// The start-up screen's presentation: the frame goes to the window and the
// window's waiting messages are handled, so it stays responsive while loading.
void presentStartup() {
    glFlush();
    if (windowLive) {
        engine().window->swapBuffers();
        engine().window->messagePump();
    }
}

// The interface handles a key or a character before the key bindings run; an
// error out of what it starts (a scene change, a page) is logged, never
// passed to the host.
template <typename Fn> void toInterface(Fn fn) {
    CUserInterface* ui = engine().ui;
    if (!ui) return;
    try {
        fn(*ui);
    } catch (const std::exception& e) {
        logWarn(SRCPOS, "Interface error", e.what());
    }
}

// Start-up's steps, one after another: the time since the last one goes to
// it, and the table goes to the log at the end of start-up (a slow start is
// read off the log; scripts/startup-times gathers it over several runs).
void startupStep(const char* name) {
    StepTimes& times = startupTimes();
    times.leave();
    times.enter(name);
}

void logStartupTimes() {
    StepTimes& times = startupTimes();
    times.stop();
    char line[160];
    for (const StepTimes::Part& part : times.parts()) {
        std::snprintf(line, sizeof line, "%s: %.1f ms in %d", part.name.c_str(), part.ms, part.calls);
        logInfo(SRCPOS, "Start-up time", line);
    }
    std::snprintf(line, sizeof line, "whole: %.1f ms", times.elapsedMs());
    logInfo(SRCPOS, "Start-up time", line);
}

void checkGlError(const char* message) {
    std::string error = glErrorText(nullptr, nullptr);
    if (!error.empty()) logFatal(SRCPOS, message, error.c_str());
}

} // namespace

EngineApi* engineApi() { return api; }

SceneFactory setSceneFactory(SceneFactory factory) {
    std::swap(sceneFactory, factory);
    return factory;
}

int engineInit(void* instance, bool capture) {
    EngineState& s = engineState();
    s = EngineState();
    engine().network = nullptr;
    logClearFatal();
    startupTimes().reset();
    startupTimes().enter("log and preferences");
    std::srand(os::ticks());
    s.splashActive = true;

    logSetFilePath(dataPaths().logFile.c_str());
    logStart();
    logInfo(SRCPOS, "ZELT_VERSION", kVersion);

    platformCheckSystem();

    // The image unit needs no start-up. The scene language's `script` native
    // runs its lines with the engine's interpreter (a scene's init, before the
    // interpreter exists, gets "?").
    setScriptLineRunner(runEngineScript);

    CSettings* settings = new CSettings();
    engine().settings = settings;
    if (settings->load(dataPaths().prefsFile.c_str()) != 0) writeDefaults(*settings);
    logSetFileLogging(settings->getInt("sys/log", 1) != 0);
    settings->SET("sys/version", kVersion);
    // "sys/seed" other than 0 makes the random draws (the scenes' rand, the
    // sequencer's choices) the same in every run; 0 seeds from the clock.
    if (const int seed = settings->getInt("sys/seed", 0)) std::srand(static_cast<unsigned>(seed));

    startupStep("analyser");
    api = new EngineApi();
    api->aspect = 1.3333334f;
    api->frameTime = 0.02f;
    fillApiProcs(*api);
    engine().api = api;

    engine().soundData = new float[SOUND_DATA_FLOATS]();
    api->sound = engine().soundData;
    // The analyser takes its band parameters from the preferences now, and
    // every later store of one as it happens.
    engine().analyse = new CAnalyse(engine().soundData);
    engine().analyse->readSettings(*settings);
    settings->setStoreListener(CAnalyse::settingStored, engine().analyse);

    startupStep("window class");
    engine().window = platformNewWindow(instance);

    startupStep("module index");
    CModuleIndex* modules = new CModuleIndex();
    modules->build(dataPaths().moduleDir.c_str(), dataPaths().modulePattern.c_str());
    engine().moduleIndex = modules;

    if (settings->getInt("gl/queryfs", 0) != 0) {
        settings->setInt("gl/fullscreen", platformAskFullScreen() ? 1 : 0);
    }

    return winInit(capture) ? 0 : -1;
}

int winInit(bool capture) {
    EngineState& s = engineState();
    GLWindow& window = *engine().window;
    s.hostFed = !capture;
    s.capture = capture;
    if (!startupTimes().open()) startupTimes().reset(); // a window made anew (a full-screen switch)
    startupStep("GL window");

    setting("gl/bpp", 32); // the colour depth asked for is always 32 bits
    const WindowPlace place = platformWindowPlace(*engine().settings);
    if (place.monitorMissing) logWarn(SRCPOS, "Couldn't find Monitor");

    engine().prerenderTex = setting("gl/prerendertex", 0) != 0;
    window.setFocus = setting("window/setfocus", 1) == 1;
    window.left = place.rect.left;
    window.top = place.rect.top;
    window.width = place.rect.width;
    window.height = place.rect.height;
    window.changeMode = place.changeMode;
    window.bpp = 32;
    window.refreshRate = setting("fullscreen/refreshrate", 0);
    window.fullScreenRequested = place.fullScreen;
    if (!window.create()) return 0;
    windowLive = true;

    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (softwareRenderer(renderer))
        logFatal(SRCPOS, "OPENGL INITIALIZATION ERROR",
                 "Your computer is currently using a SOFTWARE OpenGL Renderer. Zelt requires "
                 "hardware accelerated drivers.");

    int vsync = setting("fullscreen/vsync", 1);
    if (vsync < 2) window.swapInterval(vsync);

    startupStep("start-up screen");
    engine().startup = new CStartupScreen(engine().settings, presentStartup);
    logInfo(SRCPOS, "GL_VENDOR", reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    logInfo(SRCPOS, "GL_RENDERER", renderer);
    logInfo(SRCPOS, "GL_VERSION", reinterpret_cast<const char*>(glGetString(GL_VERSION)));

    startupStatus("loading Textures...");
    startupStep("textures");
    engine().listTex = new ListTex(dataPaths().texDir);

    startupStatus("loading Extensions...");
    startupStep("GL extensions");
    loadGlExtensions();
    chooseRenderTexImplementation();

    glEnable(GL_BLEND);

    startupStatus("loading Renderable Textures...");
    startupStep("render textures");
    engine().listRenderTex = new ListRenderTex();

    startupStatus("loading Scenes...");
    startupStep("scene files");
    engine().listScene = new ListScene(sceneFactory, [](const char* file, float fraction) {
        StepTimes::Scope timed(startupTimes(), "start-up screen");
        if (engine().startup) engine().startup->progress(file, fraction);
    });
    startupStatus("loading Scene Sequencer...");
    engine().sequencer = new CSequencer(*engine().listScene, engine().settings, sequencerRandom);
    {
        SceneSourceCache sources; // each header read once for all the scenes
        for (const std::string& dir : sceneDirectories(*engine().settings, dataPaths().predefineDir)) {
            logInfo(SRCPOS, "Loading Scenes from Directory", dir.c_str());
            engine().listScene->loadDirectory(dir.c_str());
        }
        const std::string& userScenes = dataPaths().userSceneDir;
        if (!userScenes.empty() && !os::listFiles((userScenes + "*.zelt").c_str()).empty()) {
            logInfo(SRCPOS, "Loading Scenes from Directory", userScenes.c_str());
            engine().listScene->loadDirectory(userScenes.c_str());
        }
    }

    engine().listTex->dump();

    startupStatus("loading User Interface...");
    startupStep("interface");
    engine().ui = new CUserInterface();
    startupStatus("loading Scripting Engine...");
    startupStep("script engine");
    engine().script = new CScript();
    engine().script->setHost(&engineHost);
    engine().script->setSettings(engine().settings);
    engine().script->setPaths(&dataPaths());

    // "loading Network Access...": the server, and the log's copy to its
    // telnet clients while it listens.
    startupStatus("loading Network Access...");
    startupStep("network");
    engine().network = new CNetwork(engine().settings, engine().script, dataPaths().webRoot);
    if (engine().network->listening()) logSetNetworkSink(CNetwork::logSink, engine().network);

    s.startTick = s.lastFrameTick = os::ticks();
    s.steppedTime = 0.0; // the scene clock starts again with the window, stepped or not
    s.lastHostRender = s.startTick;
    api->time = 0.0f;
    s.splashTime = 0.0f;

    if (capture) engine().waveIn = new WaveIn(engine().analyse);

    startupStep("start-up binding");
    runBinding(KEY_ZELT_START);
    if (engine().startup) {
        StepTimes::Scope timed(startupTimes(), "start-up screen");
        engine().startup->status2("Version ", kVersion);
    }

    s.totalTime = setting("sys/totaltime", 0);
    s.totalFrames = setting("sys/totalframes", 0);

    if (s.hostFed) logInfo(SRCPOS, "Setting Timer", "50ms");
    platformWindowReady(window, s.hostFed);
    s.stopping = false;
    s.inFrame = false;
    logStartupTimes();
    logInfo(SRCPOS, "Done WinInit.");
    return 1;
}

void winKill() {
    EngineState& s = engineState();
    CSettings& settings = *engine().settings;
    GLWindow& window = *engine().window;

    s.stopping = true;
    shutdownStep([] { runBinding(KEY_ZELT_STOP); });

    logInfo(SRCPOS, "Save Stats");
    shutdownStep([&] {
        settings.setInt("sys/totaltime", static_cast<int>(s.totalTime));
        settings.setInt("sys/totalframes", s.totalFrames);
    });

    if (engine().waveIn) killStep("Stop Wave", engine().waveIn);

    logInfo(SRCPOS, "Save Window Pos");
    // Without a live window (a failed re-creation) there is nothing to read back.
    if (windowLive)
        shutdownStep([&] {
            if (window.fullScreen) {
                settings.setInt("gl/fullscreen", 1);
            } else {
                settings.setInt("gl/fullscreen", 0);
                window.refreshGeometry();
                settings.setInt("window/width", window.width);
                settings.setInt("window/height", window.height);
                settings.setInt("window/left", window.left);
                settings.setInt("window/top", window.top);
            }
        });

    killStep("Kill Network", engine().network, [](CNetwork* network) {
        logSetNetworkSink(nullptr, nullptr);
        delete network;
    });
    killStep("Kill Script", engine().script);
    engineHost.clear();
    killStep("Kill UI", engine().ui);
    killStep("Kill Sequencer", engine().sequencer);
    killStep("Kill Scenes", engine().listScene);
    killStep("Kill RenderTex", engine().listRenderTex);
    killStep("Kill Textures", engine().listTex);
    killStep("Kill StartUpScr", engine().startup);

    logInfo(SRCPOS, "Kill Window");
    if (windowLive) {
        windowLive = false;
        shutdownStep([&] { window.kill(); });
    }
    logInfo(SRCPOS, "winKill done.");
}

void engineKill() {
    logInfo(SRCPOS, "winKill");
    if (engine().settings && engine().window) shutdownStep(winKill);
    logInfo(SRCPOS, "Deallocate other stuff");
    killStep("Kill ModuleIndex", engine().moduleIndex);
    logInfo(SRCPOS, "Save Settings");
    if (CSettings* settings = engine().settings) {
        // A preferences file that cannot be written loses this run's changes,
        // but the player must not go down for it.
        try {
            settings->save(dataPaths().prefsFile.c_str());
        } catch (const ZeltException& e) {
            logWarn(SRCPOS, "Could not save settings", e.text());
        } catch (...) {
        }
        engine().settings = nullptr;
        shutdownStep([&] { delete settings; });
    }
    killStep("Kill Win", engine().window);
    killStep("Kill Analyse", engine().analyse);
    engine().api = nullptr;
    killStep("Kill API", api);
    killStep("Kill Sound", engine().soundData, std::default_delete<float[]>());
    logInfo(SRCPOS, "END", "Zelt PROPERLY TERMINATED");
}

int renderFrame() {
    EngineState& s = engineState();
    if (logFatalHappened()) { // a fatal error swallowed on its way ends the run
        s.stopping = true;
        return -1;
    }
    if (s.inFrame) return 0;
    s.inFrame = true;

    if (engine().pendingRequest == ENGINE_REQUEST_QUIT) {
        engine().window->quit();
        engine().pendingRequest = ENGINE_REQUEST_NONE;
    } else if (engine().pendingRequest == ENGINE_REQUEST_FULLSCREEN) {
        bool capture = s.capture;
        winKill();
        engine().settings->setInt("gl/fullscreen", engine().window->fullScreen ? 0 : 1);
        engine().pendingRequest = ENGINE_REQUEST_NONE;
        if (!winInit(capture)) return -1;
    }

    if (engine().network) engine().network->poll();
    if (engine().waveIn) engine().waveIn->pump();

    unsigned now = os::ticks();
    if (frameClockTick(s, *api, now, engine().settings)) {
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        if (viewport[3] > 0) api->aspect = static_cast<float>(viewport[2]) / static_cast<float>(viewport[3]);

        engine().mouseX = engine().window->mouseXNorm();
        engine().mouseY = engine().window->mouseYNorm();
        runBinding(KEY_ZELT_FRAME);
        if (engine().listRenderTex) engine().listRenderTex->release();

        if (engine().sequencer) {
            try {
                engine().sequencer->step(api->frameTime);
            } catch (const std::exception& e) {
                renderingError(e.what());
            }
        }

        checkGlError("Scene OpenGL Error");
        if (engine().ui) engine().ui->render(api->frameTime);
        checkGlError("UI OpenGL Error");

        SplashFrame splash = splashStep(s, api->frameTime);
        if (splash.blackAlpha >= 0.0f) drawSplashBlack(splash.blackAlpha);
        if (splash.draw && engine().startup) engine().startup->draw(splash.overlayAlpha);

        engineHost.savePending();
        glFlush();
        if (windowLive) engine().window->swapBuffers();
    }

    int sleep = setting("sys/framesleeptime", 0);
    if (sleep > 0) os::sleepMs(static_cast<unsigned>(sleep));
    s.inFrame = false;
    return 0;
}

static void engineWatchdog() {
    if (logFatalHappened()) return; // the visualization is ending
    static const int16_t silence[CAnalyse::PAIRS * 2] = {};
    if (engine().analyse) engine().analyse->analyse(silence);
    renderFrame();
}

void engineWatchdogTick() {
    EngineState& s = engineState();
    if (s.hostFed && watchdogDue(s, os::ticks())) engineWatchdog();
}

void engineKeyDown(int vk) {
    toInterface([vk](CUserInterface& ui) { ui.key(vk); });
    runBinding(vk);
}

void engineKeyUp(int vk) { runBinding(vk + KEY_RELEASE); }

void engineChar(char c) {
    toInterface([c](CUserInterface& ui) { ui.onChar(c); });
}

void engineQuitSeen() { engineState().stopping = true; }
