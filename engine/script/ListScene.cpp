/*
 * Holds the loaded scene objects in load order and deletes them when destroyed. loadDirectory
 * lists the files matching dir + "*.zelt", reports progress, and passes each joined path to
 * loadFile. loadFile calls the factory and appends what it returns. A ZeltError from the factory
 * becomes a fatal log entry and nothing is appended.
 */
#include "script/ListScene.h"

#include <string>
#include <vector>

#include "core/Log.h"
#include "core/Os.h"
#include "core/ZeltException.h"
#include "scene/SceneObject.h"

static const char kUnit[] = "ListScene";

namespace {
// Directory and file name are each cut to 255 characters when they are joined.
enum { PART_MAX = 255 };
// Texts of 255 characters or fewer pass unchanged; a 300-character file name keeps its first 255.
std::string cut(const std::string& s) { return s.size() > PART_MAX ? s.substr(0, PART_MAX) : s; }
} // namespace

ListScene::ListScene(Factory factory, Progress progress)
    : factory_(std::move(factory)), progress_(std::move(progress)) {}

ListScene::~ListScene() {
    for (int i = 0; i < scenes_.getCount(); ++i)
        delete static_cast<CSceneObject*>(scenes_.get(i));
}

void ListScene::loadDirectory(const char* directory) {
    if (!factory_) return;
    std::string dir = directory ? directory : "";
    std::vector<std::string> files = os::listFiles((dir + "*.zelt").c_str());
    int count = static_cast<int>(files.size());
    for (int k = 0; k < count; ++k) {
        // The fraction is taken before the file loads, so three files report 0, 0.333 and 0.667,
        // never 1.
        if (progress_) progress_(files[k].c_str(), static_cast<float>(k) / static_cast<float>(count));
        loadFile((cut(dir) + cut(files[k])).c_str());
    }
}

void ListScene::loadFile(const char* path) {
    if (!factory_ || !path) return;
    CSceneObject* scene = nullptr;
    try {
        scene = factory_(path);
    } catch (const ZeltError& e) {
        logFatal(SRCPOS, (std::string("Exception Caught :") + e.text()).c_str(), path);
    }
    if (scene) scenes_.add(scene);
}

CSceneObject* ListScene::get(int index) const {
    if (index < 0 || index >= scenes_.getCount()) return nullptr;
    return static_cast<CSceneObject*>(scenes_.get(index));
}

int ListScene::indexOf(const CSceneObject* scene) const { return scene ? scenes_.find(scene) : -1; }
