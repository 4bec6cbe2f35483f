#pragma once
// The module index: which library of the module directory offers which module
// type. Built once at engine start by loading every library, asking it for
// its descriptors and unloading it again; no version check is made here.
#include <string>
#include <vector>

class CModuleIndex {
  public:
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
};

// The module libraries' file name pattern in dir: "*.dll" on Windows, "*.so" elsewhere.
std::string moduleLibraryPattern(const std::string& dir);
