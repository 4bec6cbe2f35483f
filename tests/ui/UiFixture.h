#pragma once
// What the interface's tests share: a GL context of 640 x 480, the engine's
// singletons the interface reads (preferences, API block, scene list,
// sequencer, interpreter), scenes without programs, and pixel reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/EngineApi.h"
#include "core/Settings.h"
#include "app/Zelt.h"
#include "render/Image.h"
#include "render/ListTex.h"
#include "render/ZeltGl.h"
#include "scene/SceneObject.h"
#include "script/ListScene.h"
#include "script/Script.h"
#include "script/Sequencer.h"
#include "sound/Analyse.h"
#include "tests/render/GlTestContext.h"
#include "tests/support/TempDir.h"
#include "ui/UserInterface.h"

// A scene without a program: its kind and information texts, its tweaks.
class UiScene : public CSceneObject {
  public:
    UiScene(int kind, std::map<std::string, std::string> info) : kind_(kind), info_(std::move(info)) {}
    int type() const override { return kind_; }
    const char* info(const char* key) const override {
        auto it = info_.find(key);
        return it == info_.end() ? nullptr : it->second.c_str();
    }
    void reset() override { finished = false; }
    void end() override {}
    unsigned render(bool) override { return 0; }
    bool isFinished() const override { return finished; }
    void setInput(Slot, CSceneObject*) override {}
    void setTweak(int n, float value) override { tweaks[n] = value; }

    bool finished = false;
    std::map<int, float> tweaks;

  private:
    int kind_;
    std::map<std::string, std::string> info_;
};

class UiFixture : public ::testing::Test {
  protected:
    enum { WIDTH = 640, HEIGHT = 480 };

    void SetUp() override {
        ASSERT_TRUE(gl.ok());
        glViewport(0, 0, WIDTH, HEIGHT);
        buildDataPaths(dir.path().c_str());
        engine().settings = &settings;
        api.frameTime = 0.02f;
        api.time = 0.0f;
        engine().api = &api;
        engine().soundData = sound;
        engine().pendingRequest = ENGINE_REQUEST_NONE;
    }
    void TearDown() override {
        ui.reset();
        engine().listTex = nullptr;
        listTex.reset();
        engine().script = nullptr;
        engine().sequencer = nullptr;
        engine().listScene = nullptr;
        engine().soundData = nullptr;
        engine().api = nullptr;
        engine().settings = nullptr;
        engine().pendingRequest = ENGINE_REQUEST_NONE;
    }

    // The scene list and sequencer over these scenes (the list owns them).
    void useScenes(std::vector<UiScene*> list) {
        scenes = list;
        size_t next = 0;
        listScene.reset(
            new ListScene([this, next](const char*) mutable -> CSceneObject* { return scenes[next++]; }));
        for (size_t i = 0; i < list.size(); ++i)
            listScene->loadFile("scene.zelt");
        sequencer.reset(new CSequencer(*listScene, &settings, [] { return 0; }));
        engine().listScene = listScene.get();
        engine().sequencer = sequencer.get();
    }
    void useScript() {
        script.reset(new CScript());
        script->setSettings(&settings);
        engine().script = script.get();
    }
    // Interface images of one colour each: an opaque white font (every glyph
    // a solid quad) and a wholly transparent frame, so only the parts a test
    // looks at leave pixels.
    void useTextures() {
        std::filesystem::create_directories(dir.file("data/tex/ui"));
        auto write = [this](const char* name, int value) {
            Image img(8, 8, 3);
            for (int i = 0; i < 8 * 8 * 3; ++i)
                img.data()[i] = static_cast<unsigned char>(value);
            ASSERT_TRUE(img.save(dir.file(std::string("data/tex/ui/") + name).c_str()));
        };
        write("font_C.png", 255);
        write("font_A.png", 255);
        write("window_C.png", 0);
        write("window_A.png", 0);
        listTex.reset(new ListTex(dataPaths().texDir));
        engine().listTex = listTex.get();
    }
    CUserInterface& makeUi() {
        ui.reset(new CUserInterface());
        return *ui;
    }
    // Draws one interface frame over a cleared picture; the engine would
    // stop on an OpenGL error after it ("UI OpenGL Error").
    void frame(float frameTime = 0.02f) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        while (glGetError() != GL_NO_ERROR) {
        }
        ui->render(frameTime);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        glFinish();
    }
    // The RGBA pixel at (x, y), y counted from the bottom.
    static std::vector<int> pixel(int x, int y) {
        unsigned char p[4];
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }
    // Screen units (the shorter axis -1..1) to pixels of the 640 x 480 frame.
    static int px(float x) { return static_cast<int>((x / (4.0f / 3.0f) + 1.0f) * 0.5f * WIDTH); }
    static int py(float y) { return static_cast<int>((y + 1.0f) * 0.5f * HEIGHT); }

    GlTestContext gl{WIDTH, HEIGHT};
    TempDir dir;
    CSettings settings;
    EngineApi api{};
    float sound[SOUND_DATA_FLOATS] = {};
    std::vector<UiScene*> scenes;
    std::unique_ptr<ListTex> listTex;
    std::unique_ptr<ListScene> listScene;
    std::unique_ptr<CSequencer> sequencer;
    std::unique_ptr<CScript> script;
    std::unique_ptr<CUserInterface> ui;
};
