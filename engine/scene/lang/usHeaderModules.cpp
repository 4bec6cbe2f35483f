/*
 * Finds modules by their header files alone: create only checks that the header opens, and bind
 * appends one throwing native for each native the module declared, returning no library handle.
 */
#include "scene/lang/usHeaderModules.h"

#include "core/Os.h"
#include "core/ZeltException.h"

#include <cstdio>

namespace {
void missingLibrary(VMInterface*) { throw ZeltException("VM", "Module native without library"); }
} // namespace

// An empty root stays empty, which gives a relative header path; otherwise a backslash is added
// unless either slash already ends the root.
std::string withSeparator(const std::string& root) {
    if (root.empty()) return root;
    char last = root.back();
    return last == '/' || last == '\\' ? root : root + "\\";
}

CHeaderModuleSource::CHeaderModuleSource(const std::string& root) : root_(withSeparator(root)) {}

std::string CHeaderModuleSource::headerPath(const char* type) { return root_ + "dll\\" + type + ".zelt"; }

void CHeaderModuleSource::create(CProgram&, SceneModule& module) {
    FILE* f = os::openFile(headerPath(module.type.c_str()).c_str(), "rb");
    if (!f) throw ZeltException("Module name not found!", module.type.c_str());
    std::fclose(f);
}

void* CHeaderModuleSource::bind(CProgram& program, SceneModule& module, int32_t*) {
    for (int i = 0; i < module.nativesDeclared; ++i)
        program.natives.push_back(missingLibrary);
    return nullptr;
}
