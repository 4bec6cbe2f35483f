#pragma once
// CProgram: one scene's compiled program, what the compiler fills and the
// machine runs: symbols, types, code, data memory, native table, the module
// instances of its module list and its information texts. The scene object
// owns one and adds the drawing around it.
#include "core/IntArray.h"
#include "core/StrMap.h"
#include "scene/lang/usCode.h"
#include "scene/lang/usSymTab.h"
#include "scene/lang/usTypes.h"
#include "scene/lang/usVM.h"

#include <memory>
#include <string>
#include <vector>

struct SceneModuleInput {
    // A source below 0 is one of the scene's own input slots ("scenefrom",
    // "sceneto"); 0 and above is the index of an earlier module in the list.
    enum { SOURCE_SLOT_A = -1, SOURCE_SLOT_B = -2 };
    std::string name; // cut to 63 characters
    int source;       // module index, SOURCE_SLOT_A or SOURCE_SLOT_B
};

// One entry of a scene's module list.
struct SceneModule {
    std::string type;     // upper case, cut to 63 characters
    std::string instance; // cut to 63 characters
    CSym* symbol = nullptr;
    std::vector<SceneModuleInput> inputs;
    int width = 0, height = 0; // render size from the module list; 0: the preferences decide
    int number = 0;            // position in the module list + 1: NATIVECALL's module operand
    int nativesDeclared = 0;   // nativecall declarations of its header
    void* handle = nullptr;    // the module source's own object for this instance
};

class CProgram;
class CSettings;
class CSourceCache;

// Where the compiler finds modules: the seam between the scene language and
// the module libraries. The engine's module loader and zeltc implement it.
class CModuleSource {
  public:
    virtual ~CModuleSource() = default;
    // Makes the instance for the entry's upper-case type. Throws ZeltException
    // "Module name not found!" with the type when nothing offers it.
    virtual void create(CProgram& program, SceneModule& module) = 0;
    // The module's header file: the install directory, "dll\", TYPE, ".zelt".
    virtual std::string headerPath(const char* type) = 0;
    // After compilation, in list order: gives the module its data block and lets
    // it register its natives; returns the module context its natives receive.
    virtual void* bind(CProgram& program, SceneModule& module, int32_t* dataBlock) = 0;
    // The instance is no longer needed (the program is cleared or destroyed).
    virtual void destroy(CProgram& program, SceneModule& module) = 0;
};

// A scene file's kind, its first word. The scene objects above the language
// use the same numbers (CSceneObject::Kind).
enum ProgramKind { PROGRAM_NONE = 0, PROGRAM_SCENE = 1, PROGRAM_FADE = 2, PROGRAM_OVERLAY = 3 };

class CProgram {
  public:
    CProgram();
    ~CProgram();
    CProgram(const CProgram&) = delete;
    CProgram& operator=(const CProgram&) = delete;

    // Everything back to empty, ready to compile again.
    void clear();

    // Compiles one source file into the program (ParseException, ZeltException).
    void compileFile(const char* path);
    // The same for a text in memory.
    void compileText(const char* name, const std::string& text);

    // What the engine does to load a scene, without starting its modules:
    // "filename" and "file" information, the engine natives, the
    // native-declaration file, the scene file (a compile error becomes
    // "<text> *in* <path>"), module binding, the native-count check, the
    // machine's setup and the scene's init function.
    void load(const char* nativeFile, const char* path);
    // The native-count check alone.
    void checkNativeCount() const;
    // Binds the modules and the machine (after compilation).
    void bind();

    CSymTab symbols;
    CTypes types;
    CCode code;
    IntArray data;
    std::vector<NativeFn> natives;
    std::vector<void*> moduleContexts; // by module number - 1
    int nativeCounter = 0;             // nativecall declarations compiled
    int kind = PROGRAM_NONE;           // the file's first word: scene, fade or overlay
    StrMap info;
    std::vector<std::unique_ptr<SceneModule>> modules;
    CModuleSource* moduleSource = nullptr; // not owned
    // The preferences of the program: the getsetting and setsetting natives
    // read and write them, load reads the dump switches and the step budget
    // ("sys/vmsteps") from them. Given by whoever makes the program (the
    // engine's scene object, zeltc); null (tests): the natives read 0.0 and
    // write nothing, the budget is the default. Not owned.
    CSettings* settings = nullptr;
    // Where the native declarations and module headers are read from: a
    // cache shared by the scenes compiled at start-up, or none (the files).
    // Not owned.
    CSourceCache* sourceCache = nullptr;
    CVM vm;

    // Data memory is bounded so a declaration cannot exhaust the host.
    enum { DATA_WORDS_MAX = 1 << 22 };
};

// The short file name ("tunnel" for "data\tunnel.zelt"); empty when the
// name part has no dot after its first character.
std::string sceneShortName(const char* path);

class CSettings;
enum { SCENE_STEPS_DEFAULT = 50000000 };
// The steps one call into a scene's code may take ("sys/vmsteps"; a missing,
// zero or negative value reads as the default of 50 million, far beyond any
// honest scene's frame).
int64_t sceneStepBudget(const CSettings* settings);
