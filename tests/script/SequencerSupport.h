#pragma once
// A small scene pack for the sequencer's tests: fake scenes in a real scene
// list, their weights in a preferences tree, a sequencer over them and the
// random draws it is to receive, in order.
#include "tests/script/FakeScene.h"

#include "core/Log.h"
#include "core/Settings.h"
#include "script/ListScene.h"
#include "script/Sequencer.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

struct PackEntry {
    int kind;
    const char* name;
    float weight;
};

class Pack {
  public:
    explicit Pack(const std::vector<PackEntry>& entries)
        : list([this](const char* path) { return make(path); }),
          sequencer(list, &settings, [this] { return draw(); }) {
        for (const PackEntry& e : entries) {
            pending_ = e;
            settings.setFloat((std::string("prefs/") + e.name).c_str(), e.weight);
            list.loadFile(e.name);
        }
    }

    FakeScene* operator[](const char* name) const {
        for (int i = 0; i < list.getCount(); ++i) {
            FakeScene* s = static_cast<FakeScene*>(list.get(i));
            if (s->file == name) return s;
        }
        ADD_FAILURE() << "no scene " << name;
        return nullptr;
    }
    int index(const char* name) const { return list.indexOf((*this)[name]); }
    std::string nameOf(const CSceneObject* scene) const {
        return scene ? static_cast<const FakeScene*>(scene)->file : "none";
    }
    // current / next / fade
    std::string state() const {
        return nameOf(sequencer.current()) + "/" + nameOf(sequencer.next()) + "/" + nameOf(sequencer.fade());
    }
    // The journal's entries since the last call.
    std::vector<std::string> happened() {
        std::vector<std::string> out(journal.begin() + seen_, journal.end());
        seen_ = journal.size();
        return out;
    }

    std::vector<std::string> journal;
    std::deque<int> draws;
    std::function<int()> random; // used when draws is empty
    CSettings settings;
    ListScene list;
    CSequencer sequencer;

  private:
    CSceneObject* make(const char* path) {
        return new FakeScene(pending_.kind, pending_.name, path, journal);
    }
    int draw() {
        if (!draws.empty()) {
            int d = draws.front();
            draws.pop_front();
            return d;
        }
        if (random) return random();
        ADD_FAILURE() << "a random draw nobody expected";
        return 0;
    }

    PackEntry pending_ = {};
    size_t seen_ = 0;
};

// The sequencer's log lines since the capture, as "MESSAGE [detail]".
inline std::vector<std::string> sequencerLines(const LogCapture& log) {
    std::vector<std::string> out;
    for (const std::string& line : log.lines()) {
        if (line.compare(1, 10, "Sequencer:") != 0) continue;
        out.push_back(line.substr(line.find('>') + 1));
    }
    return out;
}

enum { S = CSceneObject::KIND_SCENE, F = CSceneObject::KIND_FADE, O = CSceneObject::KIND_OVERLAY };
