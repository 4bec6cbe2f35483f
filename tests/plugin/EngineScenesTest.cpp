// The engine's scene list and sequencer inside its lifecycle, with stand-in
// scenes: loading the scene directories at start-up, stepping the sequencer
// in every drawn frame, the default bindings that drive it, the fatal error of
// a frame that fails, and the order of shut-down.
#include <gtest/gtest.h>
#include <windows.h>

#include <GL/gl.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/EngineApi.h"
#include "render/Image.h"
#include "script/Script.h"
#include "core/Settings.h"
#include "app/Zelt.h"
#include "core/ZeltException.h"
#include "render/GLWindow.h"
#include "tests/script/FakeScene.h"
#include "script/ListScene.h"
#include "script/Sequencer.h"
#include "tests/support/FatalTrap.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

typedef std::vector<std::string> Lines;

std::vector<std::string> journal;
int alive = 0;
int made = 0;

// A scene file here is one line, "kind|name|picture": kind scene, fade or
// overlay; the picture "r g b" (it clears the frame to that colour), "-"
// (draws nothing), "throw" (a ZeltException) or "fail" (a std::exception).
class StandIn : public FakeScene {
  public:
    StandIn(int kind, const std::string& name, const std::string& path, const std::string& picture)
        : FakeScene(kind, name, "", journal), picture_(picture) {
        filename = path;
        size_t slash = path.find_last_of("\\/"), dot = path.rfind('.');
        file = path.substr(slash + 1, dot - slash - 1);
        ++alive;
        ++made;
    }
    ~StandIn() override { --alive; }
    unsigned render(bool toTexture) override {
        FakeScene::render(toTexture);
        if (picture_ == "throw") throw ZeltException("VM", "Illegal Memory Access");
        if (picture_ == "fail") throw std::runtime_error("out of memory");
        float r, g, b;
        std::istringstream in(picture_);
        if (!toTexture && in >> r >> g >> b) {
            glClearColor(r / 255, g / 255, b / 255, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        return 0;
    }

  private:
    std::string picture_;
};

CSceneObject* makeStandIn(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    size_t bar1 = line.find('|'), bar2 = line.find('|', bar1 + 1);
    if (bar1 == std::string::npos || bar2 == std::string::npos) throw ZeltException("Syntax Error", path);
    std::string kind = line.substr(0, bar1);
    int k = kind == "scene"     ? CSceneObject::KIND_SCENE
            : kind == "fade"    ? CSceneObject::KIND_FADE
            : kind == "overlay" ? CSceneObject::KIND_OVERLAY
                                : CSceneObject::KIND_NONE;
    return new StandIn(k, line.substr(bar1 + 1, bar2 - bar1 - 1), path, line.substr(bar2 + 1));
}

void dispatchWaiting() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The messages of one unit's lines, "MESSAGE [detail]".
Lines linesOf(const LogCapture& log, const char* unit) {
    Lines out;
    std::string prefix = std::string(unit) + ":";
    for (const std::string& line : log.lines())
        if (line.compare(1, prefix.size(), prefix) == 0) out.push_back(line.substr(line.find('>') + 1));
    return out;
}

// Checks that every fragment appears in the lines, in this order.
void expectInOrder(const Lines& lines, const Lines& fragments) {
    size_t at = 0;
    for (const std::string& f : fragments) {
        while (at < lines.size() && lines[at].find(f) == std::string::npos)
            ++at;
        ASSERT_LT(at, lines.size()) << "missing or out of order: " << f;
        ++at;
    }
}

int recordBox(HWND, const char*, const char*, UINT) { return IDOK; }

class EngineScenes : public ::testing::Test {
  protected:
    TempDir dir;
    FatalTrap fatal;
    bool running = false;
    char oldDir[MAX_PATH] = {};
    SceneFactory engineFactory;

    void SetUp() override {
        journal.clear();
        made = 0;
        GLWindow::messageBox = recordBox;
        CreateDirectoryA(dir.file("data").c_str(), nullptr);
        CreateDirectoryA(dir.file("data\\predefine").c_str(), nullptr);
        buildDataPaths(dir.path().c_str());
        engineFactory = setSceneFactory(makeStandIn);
        // Screenshots by relative name land in the working directory.
        GetCurrentDirectoryA(sizeof oldDir, oldDir);
        SetCurrentDirectoryA(dir.path().c_str());
    }
    void TearDown() override {
        if (running) engineKill();
        setSceneFactory(engineFactory);
        SetCurrentDirectoryA(oldDir);
        EXPECT_EQ(alive, 0) << "every scene is destroyed";
    }
    void scene(const std::string& file, const std::string& line) {
        dir.write("data\\predefine\\" + file, line);
    }
    // The usual pack: two scenes, a fade and the sound check overlay.
    void usualPack() {
        scene("red.zelt", "scene|Red|255 0 0");
        scene("blue.zelt", "scene|Blue|0 0 255");
        scene("cross.zelt", "fade|Cross|-");
        scene("check.zelt", "overlay|Sound Check|-");
    }
    void start() {
        ASSERT_EQ(engineInit(GetModuleHandleA(nullptr), false), 0);
        running = true;
        engineState().splashActive = false; // no start-up overlay over the pictures
    }
    void stop() {
        engineKill();
        running = false;
    }
    int frame() {
        engineState().lastHostRender = GetTickCount();
        engineState().lastFrameTick -= 30; // a frame is due
        return renderFrame();
    }
    void key(int vk) {
        PostMessageA(engine().window->window(), WM_KEYDOWN, vk, 0);
        dispatchWaiting();
    }
    std::string script(const char* line) { return engine().script->run(line); }
    std::string nameOf(const CSceneObject* scene) {
        return scene ? static_cast<const StandIn*>(scene)->name : std::string("none");
    }
    // current / next / fade of the engine's sequencer
    std::string state() {
        CSequencer& s = *engine().sequencer;
        return nameOf(s.current()) + "/" + nameOf(s.next()) + "/" + nameOf(s.fade());
    }
};

TEST_F(EngineScenes, StartUpLoadsTheScenesAndTheFirstFramePlaysOne) {
    usualPack();
    LogCapture log;
    start();
    std::string predefine = dir.path() + "data\\predefine\\";
    expectInOrder(log.lines(),
                  {"USING GLCOPYTEXIMAGE", "Loading Scenes from Directory [" + predefine + "]",
                   "TEXTURE DUMP", "Executing key script [addoverlay(find([name],[Sound Check]))]",
                   "Overlay Added [" + predefine + "check.zelt]", "Result [ok]", "Done WinInit."});
    EXPECT_EQ(script("getcount()"), "4");
    EXPECT_EQ(script("getoverlay([0])"), script("find([name],[sound check])"));
    EXPECT_EQ(state(), "none/none/none");

    ASSERT_EQ(frame(), 0);
    std::string first = nameOf(engine().sequencer->current());
    EXPECT_TRUE(first == "Red" || first == "Blue") << first;
    EXPECT_EQ(journal.back(), "render Sound Check(" + first + ")");
    float timeLeft = engine().sequencer->timeLeft();
    EXPECT_GE(timeLeft, 5.0f - 1.0f);
    EXPECT_LE(timeLeft, 15.0f);

    // The next frame counts the smoothed frame time off the play time.
    ASSERT_EQ(frame(), 0);
    EXPECT_FLOAT_EQ(engine().sequencer->timeLeft(), timeLeft - engineApi()->frameTime);
}

// F8 saves the picture the sequencer drew: screen000.jpg, screen001.jpg, ...
TEST_F(EngineScenes, F8SavesTheScenesPictureUnderTheNextFreeName) {
    scene("red.zelt", "scene|Red|255 0 0");
    start();
    for (const char* file : {"screen000.jpg", "screen001.jpg"}) {
        SCOPED_TRACE(file);
        key(VK_F8);
        ASSERT_EQ(frame(), 0);
        Image shot;
        ASSERT_TRUE(shot.load(dir.file(file).c_str()));
        const unsigned char* p = shot.pixel(shot.width() / 2, shot.height() / 2);
        EXPECT_GT(p[0], 230);
        EXPECT_LT(p[1], 25);
        EXPECT_LT(p[2], 25);
    }
}

// F3 locks the scene on screen; F4 unlocks and changes to a random scene
// through a random fade, which then runs to its end.
TEST_F(EngineScenes, F3LocksAndF4ChangesThroughARandomFade) {
    usualPack();
    scene("wipe.zelt", "fade|Wipe|-");
    start();
    ASSERT_EQ(frame(), 0);
    std::string first = nameOf(engine().sequencer->current());
    std::string other = first == "Red" ? "Blue" : "Red";

    key(VK_F3);
    EXPECT_TRUE(engine().sequencer->getLock());
    EXPECT_EQ(script("getlock()"), "1");
    engine().sequencer->step(1000.0f); // far beyond any play time: the lock holds
    EXPECT_EQ(state(), first + "/none/none");

    LogCapture log;
    key(VK_F4);
    EXPECT_FALSE(engine().sequencer->getLock());
    std::string fade = nameOf(engine().sequencer->fade());
    EXPECT_TRUE(fade == "Cross" || fade == "Wipe") << fade;
    EXPECT_EQ(state(), first + "/" + other + "/" + fade);
    expectInOrder(log.lines(),
                  {"Executing key script [setlock([0]);changescene(randomscene(),randomfade())]",
                   "Fader Chosen [" + fade + "]", "Scene Chosen [" + other + "]", "Result [ok]"});

    ASSERT_EQ(frame(), 0);
    EXPECT_EQ(journal.back(), "render Sound Check(" + fade + "(" + first + "," + other + "))");
    static_cast<StandIn*>(engine().sequencer->fade())->finished = true;
    ASSERT_EQ(frame(), 0);
    EXPECT_EQ(state(), other + "/none/none");
    EXPECT_EQ(linesOf(log, "Sequencer").back(), "Fader Ended [" + fade + "]");
}

TEST_F(EngineScenes, SceneDirectoriesLoadInTheOrderOfTheirEntries) {
    dir.write("data\\prefs.txt", "sys/scene/count\t2\t\nsys/scene/0\tb\\\t\nsys/scene/1\ta\\\t\n");
    CreateDirectoryA(dir.file("data\\predefine\\a").c_str(), nullptr);
    CreateDirectoryA(dir.file("data\\predefine\\b").c_str(), nullptr);
    scene("a\\one.zelt", "scene|One|-");
    scene("b\\two.zelt", "scene|Two|-");
    scene("top.zelt", "scene|Top|-"); // not in any entry's directory
    LogCapture log;
    start();
    std::string predefine = dir.path() + "data\\predefine\\";
    expectInOrder(log.lines(), {"Loading Scenes from Directory [" + predefine + "b\\]",
                                "Loading Scenes from Directory [" + predefine + "a\\]"});
    EXPECT_EQ(script("getcount()"), "2");
    EXPECT_EQ(script("getinf([0],[name])"), "Two");
    EXPECT_EQ(script("getinf([1],[filename])"), predefine + "a\\one.zelt");
}

// A scene file that cannot be loaded ends the start-up.
TEST_F(EngineScenes, AnUnloadableSceneIsFatalAtStartUp) {
    scene("good.zelt", "scene|Good|-");
    scene("bad.zelt", "no bars here");
    EXPECT_THROW(engineInit(GetModuleHandleA(nullptr), false),
                 FatalEnd); // "struct": windows.h has a function of that name
    running = true;         // shut down what was started
    std::string path = dir.path() + "data\\predefine\\bad.zelt";
    EXPECT_EQ(fatal.text, "Exception Caught :Syntax Error " + path + "\n-----------\n" + path);
}

// An error in a frame's scenes is fatal, naming what was on screen.
TEST_F(EngineScenes, AFailingFrameIsARenderingError) {
    struct Case {
        const char* picture;
        const char* detail;
    } cases[] = {
        {"throw", "VM Illegal Memory Access"},
        {"fail", "out of memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        journal.clear();
        scene("broken.zelt", std::string("scene|Broken|") + c.picture);
        start();
        LogCapture log;
        EXPECT_THROW(frame(), FatalEnd); // "struct": windows.h has a function of that name
        std::string path = dir.path() + "data\\predefine\\broken.zelt";
        std::string message = "Rendering Error, current = " + path + ", next = null, fade = null";
        EXPECT_EQ(fatal.text, message + "\n-----------\n" + c.detail);
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines().back().substr(log.lines().back().find('>') + 1),
                  (message + " [" + c.detail + "]").substr(0, 255 - 1 - log.lines().back().find('>')));
        engineState().inFrame = false; // the process would have ended here
        stop();
    }
}

TEST_F(EngineScenes, ShutDownKillsTheSequencerThenTheScenes) {
    usualPack();
    start();
    ASSERT_EQ(frame(), 0);
    EXPECT_EQ(alive, 4);
    LogCapture log;
    stop();
    expectInOrder(log.lines(), {"Kill Script", "Kill UI", "Kill Sequencer", "Kill Scenes", "Kill RenderTex"});
    EXPECT_EQ(engine().sequencer, nullptr);
    EXPECT_EQ(engine().listScene, nullptr);
    EXPECT_EQ(alive, 0);
}

// A full-screen switch loads every scene again with the new context.
TEST_F(EngineScenes, FullScreenSwitchLoadsTheScenesAgain) {
    dir.write("data\\prefs.txt", "fullscreen/monitor\t0\t\nsys/scene/count\t1\t\n");
    usualPack();
    start();
    ASSERT_EQ(frame(), 0);
    ASSERT_EQ(made, 4);
    engine().pendingRequest = ENGINE_REQUEST_FULLSCREEN;
    ASSERT_EQ(frame(), 0);
    EXPECT_EQ(made, 8);
    EXPECT_EQ(alive, 4);
    EXPECT_EQ(script("getcount()"), "4");
    EXPECT_NE(engine().sequencer->current(), nullptr);
    engine().pendingRequest = ENGINE_REQUEST_FULLSCREEN; // back to the window
    ASSERT_EQ(frame(), 0);
}

// Without a scene factory the list stays empty and the scene commands find nothing.
TEST_F(EngineScenes, WithoutAFactoryTheListStaysEmpty) {
    usualPack();
    setSceneFactory(nullptr);
    start();
    ASSERT_EQ(frame(), 0);
    EXPECT_EQ(script("getcount()"), "0");
    EXPECT_EQ(script("setlock([0]);changescene(randomscene(),randomfade())"), "?");
    EXPECT_EQ(made, 0);
    EXPECT_EQ(state(), "none/none/none");
}

} // namespace
