/*
 * FakeHost answers ScriptHost queries from its public fields and adds one text line to calls for
 * each side-effecting request, so a test fills entries, current or pickedScene before running a
 * line and compares calls afterwards. runLine runs a line inside a LogCapture and keeps only the
 * log lines that begin with '?'. expectCase checks both the value and those warnings against one
 * table row. ScriptFixture points the engine at its own settings and interpreter for each test and
 * restores the saved singletons afterwards.
 */
#pragma once
// What the script tests share: an interpreter, the warnings a line logs, and a
// scripted stand-in for the scene list and sequencer behind ScriptHost.
#include "core/Engine.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "script/Script.h"
#include "script/ScriptHost.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A scene list with a sequencer that records what it is asked to do.
class FakeHost : public ScriptHost {
  public:
    struct Entry {
        SceneType type;
        std::string name, file;
    };
    std::vector<Entry> entries;
    bool lock = false;
    int current = -1;
    int pickedScene = -1, pickedFade = -1;
    std::vector<int> chain; // overlay indexes, bottom first
    std::vector<std::string> calls;
    bool requestPending = false;

    bool sceneCount(int& count) override {
        count = static_cast<int>(entries.size());
        return true;
    }
    SceneType sceneType(int index) override {
        // An index out of range gives NONE instead of failing, whereas sceneInfo uses at() and
        // throws std::out_of_range on a bad index.
        return index >= 0 && index < static_cast<int>(entries.size()) ? entries[index].type : NONE;
    }
    bool sceneInfo(int index, const char* key, std::string& value) override {
        const Entry& e = entries.at(index);
        std::string k = key;
        // Any other key yields an empty value but still returns true; for file "intro", filename
        // gives "scenes\intro.zelt".
        value = k == "name"       ? e.name
                : k == "file"     ? e.file
                : k == "filename" ? "scenes\\" + e.file + ".zelt"
                                  : "";
        return true;
    }
    bool reloadScene(int index) override { return record("reload", index); }
    bool getTweak(int index, int tweak, float& value) override {
        // The value encodes both arguments so a test can see what was read: index 2, tweak 3 gives
        // 23.5.
        value = index * 10.0f + tweak + 0.5f;
        return true;
    }
    bool setTweak(int index, int tweak, float value) override {
        return record("settweak", index, tweak, std::to_string(value));
    }
    // The comma operator stores the preset answer, then returns true.
    bool pickScene(int& index) override { return index = pickedScene, true; }
    bool pickFade(int& index) override { return index = pickedFade, true; }
    bool changeScene(int scene, int fade) override { return record("changescene", scene, fade); }
    bool setLock(bool l) override { return lock = l, true; }
    bool getLock(bool& l) override { return l = lock, true; }
    bool currentScene(int& index) override { return index = current, true; }
    // An overlay already in the chain moves to the end, which is the top: {1,2,3} plus 1 gives
    // {2,3,1}.
    bool addOverlay(int index) override {
        for (size_t i = 0; i < chain.size(); ++i)
            if (chain[i] == index) chain.erase(chain.begin() + i);
        chain.push_back(index);
        return true;
    }
    bool removeOverlay(int index) override {
        for (size_t i = 0; i < chain.size(); ++i)
            if (chain[i] == index) chain.erase(chain.begin() + i);
        return true;
    }
    bool overlayAt(int position, int& index) override {
        index = position >= 0 && position < static_cast<int>(chain.size()) ? chain[position] : -1;
        return true;
    }
    bool findOverlay(int index, int& position) override {
        position = -1;
        // Position stays -1 when the index is absent.
        for (size_t i = 0; i < chain.size(); ++i)
            if (chain[i] == index) position = static_cast<int>(i);
        return true;
    }
    bool screenshot(const char* file) override { return record("screenshot", file); }
    bool largeScreenshot(const char* file) override { return record("largescreenshot", file); }
    bool miniScreenshot(const char* file, int w, int h) override {
        return record("miniscreenshot", file, w, h);
    }
    // Only the first request succeeds; later ones return false until a test clears requestPending.
    bool requestFullScreenToggle() override {
        if (requestPending) return false;
        requestPending = true;
        return true;
    }

  private:
    template <typename... T> bool record(const char* what, T... args) {
        std::string s = what;
        ((s += " " + str(args)), ...);
        calls.push_back(s);
        return true;
    }
    static std::string str(int v) { return std::to_string(v); }
    static std::string str(const char* v) { return v; }
    static std::string str(const std::string& v) { return v; }
};

// The value of a line and the warnings it logged, each written as
// "MESSAGE [detail]" without the location.
struct Outcome {
    std::string value;
    std::vector<std::string> warnings;
};

inline Outcome runLine(CScript& script, const std::string& line) {
    LogCapture log;
    Outcome out;
    out.value = script.run(line.c_str());
    for (const std::string& l : log.lines()) {
        // Only lines starting with '?' count as warnings; the text after the first '>' is kept,
        // and a line with no '>' is kept whole.
        if (l.empty() || l[0] != '?') continue;
        size_t gt = l.find('>');
        out.warnings.push_back(gt == std::string::npos ? l : l.substr(gt + 1));
    }
    return out;
}

// One row of a script table: the line, its value and its warnings.
struct ScriptCase {
    const char* line;
    const char* value;
    std::vector<std::string> warnings;
};

inline void expectCase(CScript& script, const ScriptCase& c) {
    // Failures inside the call are reported with the script line that caused them.
    SCOPED_TRACE(c.line);
    Outcome out = runLine(script, c.line);
    EXPECT_EQ(out.value, c.value);
    EXPECT_EQ(out.warnings, c.warnings);
}

class ScriptFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every singleton is saved, so TearDown puts back what the engine held before, not just
        // the pointers changed here.
        saved_ = engine();
        engine().settings = &settings;
        engine().script = &script;
        script.setSettings(&settings);
        script.setPaths(&dataPaths());
        // Each test starts with no host window; tests that need one set it themselves.
        engine().hostWindow = nullptr;
    }
    void TearDown() override { engine() = saved_; }

    CSettings settings;
    CScript script;

  private:
    EngineSingletons saved_;
};
