#pragma once
// The module index: which library of the module directory offers which module
// type. Built once at engine start by loading every library and asking it for
// its descriptors; no version check is made here. The libraries stay loaded
// until the index is destroyed, so the scenes' modules, compiled right after,
// find them loaded (a first load is the dear one).
#include <string>
#include <vector>

class CModuleIndex {
  public:
    CModuleIndex() = default;
    ~CModuleIndex();
    CModuleIndex(const CModuleIndex&) = delete;
    CModuleIndex& operator=(const CModuleIndex&) = delete;

    struct Entry {
        std::string name; // module type name as the library gives it
        std::string path; // the library
    };

    // Indexes every library named by pattern ("<install>dll\*.dll"); dir is
    // what a file name is appended to ("<install>dll\").
    void build(const char* dir, const char* pattern);
    // Appends the types of one library; false when it cannot be loaded or has no getModule.
    bool addLibrary(const char* path);
    // The path of the last entry whose name equals type exactly, or nullptr.
    const char* lookup(const char* type) const;
    const std::vector<Entry>& entries() const { return entries_; }

  private:
    std::vector<Entry> entries_;
    std::vector<void*> libraries_; // loaded by build and addLibrary, freed by the destructor
};

// The module libraries' file name pattern in dir: "*.dll" on Windows, "*.so" elsewhere.
std::string moduleLibraryPattern(const std::string& dir);
