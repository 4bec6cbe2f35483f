#pragma once
// A module source that knows modules by their header files alone, for tools
// that check and run scenes without the module libraries (zeltc, tests, the
// fuzzer). A module type exists when "<root>dll\<TYPE>.zelt" can be opened;
// its natives are registered as stand-ins that end a call with "VM"
// "Module native without library", so the native-count check and every
// other step of loading run as in the engine.
#include "scene/lang/usProgram.h"

#include <string>

class CHeaderModuleSource : public CModuleSource {
  public:
    // root: the installation directory (ends with a separator, or gets one).
    explicit CHeaderModuleSource(const std::string& root);

    void create(CProgram& program, SceneModule& module) override;
    std::string headerPath(const char* type) override;
    void* bind(CProgram& program, SceneModule& module, int32_t* dataBlock) override;
    void destroy(CProgram&, SceneModule&) override {}

  private:
    std::string root_;
};

// root with a trailing separator.
std::string withSeparator(const std::string& root);
