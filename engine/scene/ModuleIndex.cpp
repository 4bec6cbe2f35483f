#include "scene/ModuleIndex.h"

#include "ZeltModule.h"
#include "core/Os.h"

#include <cstring>

namespace {
// The longest descriptor list a library may hand out; a library that never
// answers null is not asked forever.
const int kDescriptorsMax = 4096;
} // namespace

std::string moduleLibraryPattern(const std::string& dir) {
#ifdef _WIN32
    return dir + "*.dll";
#else
    return dir + "*.so";
#endif
}

bool CModuleIndex::addLibrary(const char* path) {
    void* lib = os::loadLibrary(path);
    if (!lib) return false;
    GetModuleFn getModule = reinterpret_cast<GetModuleFn>(os::librarySymbol(lib, "getModule"));
    if (!getModule) {
        os::freeLibrary(lib);
        return false;
    }
    for (int i = 0; i < kDescriptorsMax; ++i) {
        const ModuleDescriptor* d = reinterpret_cast<const ModuleDescriptor*>(getModule(i));
        if (!d) break;
        entries_.push_back(Entry{std::string(d->name, strnlen(d->name, sizeof d->name)), path});
    }
    os::freeLibrary(lib);
    return true;
}

void CModuleIndex::build(const char* dir, const char* pattern) {
    for (const std::string& file : os::listFiles(pattern)) addLibrary((std::string(dir) + file).c_str());
}

const char* CModuleIndex::lookup(const char* type) const {
    for (size_t i = entries_.size(); i-- > 0;)
        if (entries_[i].name == type) return entries_[i].path.c_str();
    return nullptr;
}
