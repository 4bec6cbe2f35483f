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
    // A library that faults while answering is skipped with what it gave so far.
    struct Walk {
        GetModuleFn getModule;
        const char* path;
        std::vector<Entry>* entries;
    } walk{getModule, path, &entries_};
    std::string fault;
    const bool ok = os::guardedCall(
        [](void* c) {
            Walk& w = *static_cast<Walk*>(c);
            for (int i = 0; i < kDescriptorsMax; ++i) {
                const ModuleDescriptor* d = reinterpret_cast<const ModuleDescriptor*>(w.getModule(i));
                if (!d) break;
                w.entries->push_back(Entry{std::string(d->name, strnlen(d->name, sizeof d->name)), w.path});
            }
        },
        &walk, fault);
    if (ok)
        libraries_.push_back(lib);
    else
        os::freeLibrary(lib); // a library that faults is not kept in the process
    return ok;
}

CModuleIndex::~CModuleIndex() {
    for (void* lib : libraries_)
        os::freeLibrary(lib);
}

void CModuleIndex::build(const char* dir, const char* pattern) {
    for (const std::string& file : os::listFiles(pattern))
        addLibrary((std::string(dir) + file).c_str());
}

const char* CModuleIndex::lookup(const char* type) const {
    for (size_t i = entries_.size(); i-- > 0;)
        if (entries_[i].name == type) return entries_[i].path.c_str();
    return nullptr;
}
