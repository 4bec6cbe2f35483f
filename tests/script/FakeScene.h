#pragma once
// A scene object without a program or GL: it writes what the sequencer does
// to it into a shared journal, reports finished when told to, and renders by
// pulling its input slots, as a compiled scene does.
#include "scene/SceneObject.h"

#include <functional>
#include <string>
#include <vector>

class FakeScene : public CSceneObject {
  public:
    FakeScene(int kind, const std::string& name, const std::string& file, std::vector<std::string>& journal)
        : kind(kind), name(name), file(file), filename("scenes\\" + file + ".zelt"), journal_(journal) {}

    int kind;
    std::string name, file, filename;
    bool finished = false;
    std::function<void()> onRender; // runs inside render (a scene's script)
    CSceneObject* inputs[2] = {nullptr, nullptr};

    int type() const override { return kind; }
    const char* info(const char* key) const override {
        std::string k = key;
        if (k == "name") return name.empty() ? nullptr : name.c_str();
        if (k == "file") return file.c_str();
        if (k == "filename") return filename.c_str();
        return nullptr;
    }
    void reset() override { journal_.push_back("reset " + name); }
    void end() override { journal_.push_back("end " + name); }
    // The journal gets the picture as a tree: "F(A,B)" for a fade of A to B.
    unsigned render(bool toTexture) override {
        if (!toTexture) journal_.push_back("render " + picture());
        if (onRender) onRender();
        return toTexture ? 1u : 0u;
    }
    bool isFinished() const override { return finished; }
    void setInput(Slot slot, CSceneObject* scene) override { inputs[slot] = scene; }

    std::string picture() const {
        std::string p = name;
        int slots = kind == KIND_FADE ? 2 : kind == KIND_OVERLAY ? 1 : 0;
        if (slots == 0) return p;
        p += "(";
        for (int i = 0; i < slots; ++i) {
            const FakeScene* in = static_cast<const FakeScene*>(inputs[i]);
            p += (i ? "," : "") + (in ? in->picture() : std::string("-"));
        }
        return p + ")";
    }

  private:
    std::vector<std::string>& journal_;
};
