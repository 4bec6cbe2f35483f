#pragma once
// The scene list: every scene file of the configured scene directories, loaded
// once at start-up, in load order. The position of an entry is the scene index
// that scripts and menus use; the list never changes afterwards (a reload
// loads an entry again in place). The list owns its entries.
//
// Entries are made by a scene factory, which turns a file path into a loaded
// scene object (the engine's makes CUserScene; tests pass fakes). A factory
// raises an error of the ZeltError family when the file cannot be loaded, and
// leaves nothing behind when it does.
#include "core/PtrArray.h"

#include <functional>

class CSceneObject;

class ListScene {
  public:
    typedef std::function<CSceneObject*(const char* path)> Factory;
    // The start-up screen's progress: the file being loaded and k / count.
    typedef std::function<void(const char* file, float fraction)> Progress;

    // Without a factory the list loads nothing and stays empty.
    explicit ListScene(Factory factory, Progress progress = Progress());
    ~ListScene();
    ListScene(const ListScene&) = delete;
    ListScene& operator=(const ListScene&) = delete;

    // Loads every "*.zelt" of a directory (a path ending in a separator, or
    // empty) in the order the file system lists them. A file that cannot be
    // loaded is the fatal error "Exception Caught :" + the exception's text,
    // with the file's path as detail.
    void loadDirectory(const char* directory);
    // Loads one scene file and appends it (what loadDirectory does per file).
    void loadFile(const char* path);

    int getCount() const { return scenes_.getCount(); }
    // The entry at index, or nullptr outside the list.
    CSceneObject* get(int index) const;
    // The position of an entry, or -1 (for nullptr too).
    int indexOf(const CSceneObject* scene) const;

  private:
    Factory factory_;
    Progress progress_;
    PtrArray scenes_;
};
