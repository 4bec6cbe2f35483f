/*
 * Loads a scene file and drives it each frame. load builds a CProgram whose module source,
 * CLibraryModuleSource, creates, binds and destroys the CModules that the program asks for, and
 * then starts every module. Each render writes time, sound and mouse words into the program's data
 * block and runs the program's "render" function. It then asks planRender for a list of steps,
 * which execute carries out in order, rendering modules into pool targets or onto the screen.
 * Modules find their input textures through use records, indexed by module index or by the
 * negative slot indices of the two input scenes. The busy_ counter, raised by BusyScope around
 * every program or module run, makes a nested render throw and makes tweak calls refuse.
 */
#include "scene/UserScene.h"

#include "core/Engine.h"
#include "core/GlError.h"
#include "core/Log.h"
#include "core/Os.h"
#include "core/Settings.h"
#include "core/StepTimes.h"
#include "core/ZeltException.h"
#include "render/Image.h"
#include "render/ListRenderTex.h"
#include "render/RenderTex.h"
#include "render/ZeltGl.h"
#include "scene/APIProcs.h"
#include "scene/ModuleIndex.h"
#include "scene/lang/usLex.h"
#include "scene/lang/usSymTab.h"
#include "scene/lang/usTypes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

static const char kUnit[] = "UserScene";

namespace {
// Set and cleared only by SceneSourceCache's constructor and destructor. load copies it into each
// program, so a scene loaded while no cache lives gets nullptr.
CSourceCache* g_sceneSources = nullptr; // while a SceneSourceCache lives
} // namespace

namespace {

// Upper bound on the data-block words that fillInputBlock writes; a larger block keeps its words
// from this index on untouched.
enum { INPUT_BLOCK_WORDS = 2057 };

// Counts a running operation of the scene for as long as it lives.
struct BusyScope {
    // Holds a reference to the counter, so the scope must not outlive it. The destructor's
    // decrement also runs when the guarded run throws.
    explicit BusyScope(int& n) : n_(n) { ++n_; }
    ~BusyScope() { --n_; }
    int& n_;
};

// Renders nested inside a render (slot scenes) are not top level.
struct DepthScope {
    // Raised for every CUserScene render, nested slot renders included, so a depth of 1 inside
    // execute marks the outermost scene.
    DepthScope() { ++engine().sceneRenderDepth; }
    ~DepthScope() { --engine().sceneRenderDepth; }
};

// Copies the float's bits unchanged so the program can read the word back as a float; a cast would
// instead store 1.5f as the integer 1.
int32_t floatWord(float f) {
    int32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

} // namespace

void CLibraryModuleSource::create(CProgram& program, SceneModule& module) {
    // A missing index fails the same way as an unknown type.
    const char* path = index_ ? index_->lookup(module.type.c_str()) : nullptr;
    if (!path) throw ZeltException("Module name not found!", module.type.c_str());
    module.handle = new CModule(path, module.type.c_str(), &program, scene_);
}

std::string CLibraryModuleSource::headerPath(const char* type) { return root_ + "dll\\" + type + ".zelt"; }

void* CLibraryModuleSource::bind(CProgram&, SceneModule& module, int32_t* dataBlock) {
    CModule* m = moduleOf(module);
    ZELT_ASSERT(m != nullptr);
    m->instanceName = module.instance;
    // A non-positive width or height leaves the module's own render size in place.
    if (module.width > 0 && module.height > 0) {
        m->renderWidth = module.width;
        m->renderHeight = module.height;
    }
    // inputCount keeps the full declared count, but only the first INPUTS_MAX sources and names
    // are copied.
    m->inputCount = static_cast<int>(module.inputs.size());
    for (int i = 0; i < m->inputCount && i < CModule::INPUTS_MAX; ++i) {
        m->inputSources[i] = module.inputs[static_cast<size_t>(i)].source;
        m->inputNames[i] = module.inputs[static_cast<size_t>(i)].name;
    }
    // Binding comes after the names, sources and size are set; the module's descriptor is returned
    // to the caller.
    m->bind(dataBlock);
    return m->descriptor();
}

void CLibraryModuleSource::destroy(CProgram&, SceneModule& module) {
    // The handle is nulled so that the moduleOf checks in clear, reset and end skip the destroyed
    // module.
    delete moduleOf(module);
    module.handle = nullptr;
}

// type() returns program.kind directly, and this assertion keeps those values equal to the scene
// object kinds.
static_assert(int(CSceneObject::KIND_NONE) == PROGRAM_NONE &&
                  int(CSceneObject::KIND_SCENE) == PROGRAM_SCENE &&
                  int(CSceneObject::KIND_FADE) == PROGRAM_FADE &&
                  int(CSceneObject::KIND_OVERLAY) == PROGRAM_OVERLAY,
              "a scene object's kind is its program's");

CUserScene::CUserScene() = default;

CUserScene::~CUserScene() {
    // Destructors are implicitly noexcept, so an exception escaping clear would terminate the
    // program. ZeltExceptions are logged and all others are dropped.
    try {
        clear();
    } catch (const ZeltException& e) {
        logWarn(SRCPOS, "Scene not freed correctly", e.text());
    } catch (...) {
    }
}

void CUserScene::clear() {
    program.nativeCounter = 0;
    program.kind = 0;
    // The slot scenes are dropped here without being deleted.
    slots_[0] = slots_[1] = nullptr;
    for (auto& m : program.modules)
        if (CModule* mod = CLibraryModuleSource::moduleOf(*m)) {
            // Each kill is guarded separately, so one failing module does not stop the others from
            // being killed or the program from being cleared.
            try {
                mod->kill();
            } catch (const ZeltException& e) {
                logWarn(SRCPOS, "Module killed with an error", e.text());
            }
        }
    program.clear();
    steps_.clear();
}

bool CUserScene::reload() {
    // The path is copied first: clear frees the dictionary that holds it.
    const char* name = info("filename");
    // With no filename text, the scene is left as it is and false is returned.
    if (!name) return false;
    const std::string path = name;
    clear();
    load(path.c_str());
    return true;
}

void CUserScene::load(const char* path) {
    BusyScope busy(busy_);
    const EngineSingletons& e = engine();
    const std::string root = dataPaths().installDir;
    source_ = std::make_unique<CLibraryModuleSource>(e.moduleIndex, root, this);
    program.moduleSource = source_.get();
    program.settings = e.settings;
    program.sourceCache = g_sceneSources;
    // An empty configured native file falls back to data\native.zelt under the install directory.
    std::string nativeFile =
        dataPaths().nativeFile.empty() ? root + "data\\native.zelt" : dataPaths().nativeFile;
    {
        StepTimes::Scope timed(startupTimes(), "compiler");
        program.load(nativeFile.c_str(), path);
    }
    {
        StepTimes::Scope timed(startupTimes(), "module start");
        startModules();
    }
    static const char* kKinds[] = {"unknown", "scene", "fade", "overlay"};
    // Kinds outside 0..3 are listed as unknown instead of indexing past the table; kind 2, for
    // example, gives fade.
    program.info.set("type", kKinds[program.kind >= 0 && program.kind <= 3 ? program.kind : 0]);
    program.info.set("Count_Module", std::to_string(program.modules.size()).c_str());
    program.info.set("Count_Code", std::to_string(program.code.count()).c_str());
    program.info.set("Count_Memory", std::to_string(program.data.getCount()).c_str());
    logInfo(SRCPOS, "Finished Loading.", path);
    // The info file is written only when the setting is exactly 1; with no settings object it
    // never is.
    if (e.settings && e.settings->getInt("sys/make_txt", 0) == 1) writeInfoFile(path);
}

SceneSourceCache::SceneSourceCache() : cache_(new CSourceCache()) { g_sceneSources = cache_.get(); }

SceneSourceCache::~SceneSourceCache() { g_sceneSources = nullptr; }

CUserScene* loadUserScene(const char* path) {
    // If load throws, the unique_ptr deletes the half-loaded scene, and its destructor clears it.
    std::unique_ptr<CUserScene> scene(new CUserScene());
    scene->load(path);
    return scene.release();
}

void CUserScene::startModules() {
    for (auto& sm : program.modules) {
        CModule* m = CLibraryModuleSource::moduleOf(*sm);
        ZELT_ASSERT(m != nullptr);
        int ok;
        // Modules start in program order and the first failure throws, leaving later modules
        // unstarted. A std::exception from start is rewrapped with the module's name.
        try {
            ok = m->start();
        } catch (const std::exception& ex) {
            throw ZeltException("Exception while Initializing Module", m->name(), ex.what());
        }
        // A zero return from start counts as a failure too.
        if (!ok) throw ZeltException("Could not initialize Module", m->name());
    }
}

void CUserScene::writeInfoFile(const char* path) {
    // For example, tunnel.zelt gives tunnel.zelt.txt.
    std::string txt = std::string(path) + ".txt";
    logInfo(SRCPOS, "Writing Info", txt.c_str());
    // If the file cannot be opened, nothing is written, yet both log lines still appear.
    if (FILE* f = os::openFile(txt.c_str(), "w")) {
        std::vector<std::pair<std::string, std::string>> entries;
        // Entries are collected last to first, but the sort orders lines by key and then by value.
        // Null keys or values are written as null.
        for (int i = program.info.getCount(); i-- > 0;) {
            const char* k = program.info.getKey(i);
            const char* v = program.info.getValue(i);
            entries.emplace_back(k ? k : "null", v ? v : "null");
        }
        std::sort(entries.begin(), entries.end());
        for (const auto& kv : entries)
            std::fprintf(f, "%s=%s\n", kv.first.c_str(), kv.second.c_str());
        std::fclose(f);
    }
    logInfo(SRCPOS, "Finished Writing", txt.c_str());
}

void CUserScene::reset() {
    BusyScope busy(busy_);
    // A program without code has no reset function to run. The program resets before its modules
    // do.
    if (program.code.count() > 0) program.vm.runNamed("reset");
    for (auto& sm : program.modules)
        if (CModule* m = CLibraryModuleSource::moduleOf(*sm)) m->reset();
}

void CUserScene::end() {
    BusyScope busy(busy_);
    for (auto& sm : program.modules)
        if (CModule* m = CLibraryModuleSource::moduleOf(*sm)) m->end();
}

bool CUserScene::isFinished() const {
    const int n = program.data.getCount();
    // An empty data block counts as finished. Otherwise word 6, which fillInputBlock zeroes before
    // each render, must have been set nonzero by the program, so blocks of 1 to 6 words never
    // finish.
    if (n == 0) return true;
    return n > 6 && program.data.get(6) != 0;
}

// Any slot other than SLOT_B goes to A.
void CUserScene::setInput(Slot slot, CSceneObject* scene) { slots_[slot == SLOT_B ? 1 : 0] = scene; }

const char* CUserScene::fileName() const {
    const char* f = program.info.get("filename");
    return f ? f : "null";
}

std::string CUserScene::prefKey(const char* prefix) const {
    const char* file = program.info.get("file");
    // For example, prefix prefs/ and file text tunnel give prefs/tunnel; a missing file text gives
    // prefs/null.
    return std::string(prefix) + (file ? file : "null");
}

float CUserScene::getWeight() const {
    const CSettings* s = engine().settings;
    // The weight is 10 when there is no settings object or the key is unset.
    return s ? s->getFloat(prefKey("prefs/").c_str(), 10.0f) : 10.0f;
}

void CUserScene::setWeight(float weight) {
    if (CSettings* s = engine().settings) s->setFloat(prefKey("prefs/").c_str(), weight);
}

float CUserScene::getVar(const char* name) const {
    const CSettings* s = engine().settings;
    // For example, file tunnel and name speed give var/tunnel/speed.
    std::string key = prefKey("var/") + "/" + (name ? name : "null");
    return s ? s->getFloat(key.c_str(), 0.0f) : 0.0f;
}

void CUserScene::setVar(const char* name, float value) {
    std::string key = prefKey("var/") + "/" + (name ? name : "null");
    if (CSettings* s = engine().settings) s->setFloat(key.c_str(), value);
}

namespace {
// A scene function (not native) with the given result and parameter types,
// parameters in declaration order.
const CSym* tweakFunction(CProgram& p, const char* name, uint32_t result,
                          std::initializer_list<uint32_t> params) {
    const CSym* s = p.symbols.lookup(name);
    // Rejects anything but a function whose flag is not 1 and whose result type matches exactly.
    if (!s || s->kind != SYM_FUNC || s->flag == 1 || s->type != result) return nullptr;
    const int n = static_cast<int>(params.size());
    if (p.symbols.paramCount(s) != n) return nullptr;
    // Parameters are matched by value: of n parameters the first has value -n and the last -1. For
    // settweak(int, float), the int must sit at -2 and the float at -1.
    int k = n;
    for (uint32_t t : params) {
        const CSym* ps = nullptr;
        for (const CSym* c = s->children; c; c = c->next)
            if (c->kind == SYM_VAR && c->flag == 1 && c->value == -k && std::strcmp(c->name, "result") != 0)
                ps = c;
        // The expected types are checked as reference types: int as TID_INT_REF, anything else as
        // TID_FLOAT_REF.
        const uint32_t ref = t == TID_INT ? TID_INT_REF : TID_FLOAT_REF;
        if (!ps || ps->type != ref) return nullptr;
        --k;
    }
    return s;
}
} // namespace

float CUserScene::getTweak(int n) {
    // Its machine is running: a nested run would reset the machine under itself.
    if (busy_ > 0) {
        logWarn(SRCPOS, "Scene busy", fileName());
        return 0.0f;
    }
    const CSym* f = tweakFunction(program, "gettweak", TID_FLOAT, {TID_INT});
    if (!f) {
        logInfo(SRCPOS, "Wrong 'getTweak' function Definition");
        return 0.0f;
    }
    BusyScope busy(busy_);
    CVM& vm = program.vm;
    // The stack is emptied, then a float result slot is pushed below the argument, and the run
    // starts at f->value.
    vm.reset();
    vm.pushFloat(0.0f);
    vm.push(n);
    vm.run(f->value);
    float result = vm.popFloat();
    vm.checkEmpty();
    return result;
}

void CUserScene::setTweak(int n, float value) {
    if (busy_ > 0) {
        logWarn(SRCPOS, "Scene busy", fileName());
        return;
    }
    const CSym* f = tweakFunction(program, "settweak", TID_VOID, {TID_INT, TID_FLOAT});
    if (!f) {
        logInfo(SRCPOS, "Wrong 'setTweak' function Definition");
        return;
    }
    BusyScope busy(busy_);
    CVM& vm = program.vm;
    vm.reset();
    // Arguments go in declaration order, n then value; a void function needs no result slot.
    vm.push(n);
    vm.pushFloat(value);
    vm.run(f->value);
    vm.checkEmpty();
}

UseRecord& CUserScene::useRecord(int index) {
    if (index == SLOT_A_INDEX) return slotUse_[0];
    if (index == SLOT_B_INDEX) return slotUse_[1];
    if (CModule* m = module(index)) return m->use;
    throw ZeltException("getUseStruct", "Value out of range");
}

CModule* CUserScene::module(int index) const {
    // An out-of-range index gives nullptr rather than throwing.
    if (index < 0 || index >= moduleCount()) return nullptr;
    return CLibraryModuleSource::moduleOf(*program.modules[static_cast<size_t>(index)]);
}

CModule* CUserScene::findModule(const char* instanceName) const {
    // The search runs from the last module down, so with duplicate instance names the highest
    // index wins; a null name matches nothing.
    for (int i = moduleCount(); i-- > 0;)
        if (CModule* m = module(i))
            if (instanceName && m->instanceName == instanceName) return m;
    return nullptr;
}

int CUserScene::moduleIndex(const CModule* m) const {
    for (int i = 0; i < moduleCount(); ++i)
        if (module(i) == m) return i;
    return -1;
}

// Only inputCount checks m; the accessors below expect a valid module index m and a valid input
// index i.
int CUserScene::inputCount(int m) const { return module(m) ? module(m)->inputCount : 0; }
int CUserScene::inputSource(int m, int i) const { return module(m)->inputSources[i]; }
int CUserScene::askInputMode(int m, int i, int def) {
    CModule* mod = module(m);
    return mod->hasInputMode() ? mod->inputMode(i) : def;
}
void CUserScene::setInputMode(int m, int i, int mode) { module(m)->inputModes[i] = mode; }
int CUserScene::inputMode(int m, int i) const { return module(m)->inputModes[i]; }

void CUserScene::renderSlotToTexture(int slot) {
    UseRecord& r = useRecord(slot);
    CSceneObject* scene = slots_[slot == SLOT_B_INDEX ? 1 : 0];
    // The slot's scene renders into a texture; an empty slot yields texture 0 and no target.
    r.texture = scene ? scene->render(true) : 0;
    r.target = nullptr;
    if (ListRenderTex* pool = engine().listRenderTex) {
        // A target is found only when the texture belongs to the engine's render-target pool.
        int i = r.texture ? pool->indexOfTexture(r.texture) : -1;
        if (i >= 0) r.target = pool->get(i);
    }
}

void CUserScene::fillInputBlock() {
    // n is the block size capped at INPUT_BLOCK_WORDS, and put drops writes past n. A 5-word block
    // therefore receives only time, frame time and the first three sound values.
    const int n = program.data.getCount() < INPUT_BLOCK_WORDS ? program.data.getCount() : INPUT_BLOCK_WORDS;
    if (n == 0) return;
    const EngineSingletons& e = engine();
    const EngineApi* api = e.api;
    // The api's sound block is preferred, then the engine's own sound data, and zeros when neither
    // exists.
    const float* sound = api && api->sound ? api->sound : e.soundData;
    int32_t* w = program.data.data();
    auto put = [&](int i, int32_t v) {
        if (i < n) w[i] = v;
    };
    put(0, floatWord(api ? api->time : 0.0f));
    put(1, floatWord(api ? api->frameTime : 0.0f));
    for (int i = 0; i < 4; ++i)
        put(2 + i, floatWord(sound ? sound[i] : 0.0f));
    // Word 6 is cleared every frame for the program to set once the scene is finished (see
    // isFinished).
    put(6, 0);
    put(7, floatWord(e.mouseX));
    put(8, floatWord(e.mouseY));
    // Sound resumes at word 9 with sound[4], continuing where words 2..5 stopped: a 20-word block
    // gets sound[4] to sound[14] in words 9 to 19.
    for (int i = 9; i < n; ++i)
        w[i] = floatWord(sound ? sound[i - 5] : 0.0f);
}

unsigned CUserScene::render(bool toTexture) {
    // A scene in its own input chain would otherwise recurse without end.
    if (busy_ > 0) throw ZeltException("Scene rendered inside its own render", fileName());
    BusyScope busy(busy_);
    // Depth is raised for this whole call, even when there are no modules.
    DepthScope depth;
    if (program.modules.empty()) return 0;
    fillInputBlock();
    program.vm.runNamed("render");
    const EngineSingletons& e = engine();
    // Prerendering is requested while the engine holds a prerender texture or a screenshot is
    // waiting.
    const bool prerender = e.prerenderTex || !e.pendingScreenshot.empty();
    steps_ = planRender(*this, toTexture, prerender);
    for (size_t i = 0; i < steps_.size(); ++i)
        execute(steps_[i], i + 1 == steps_.size());
    // With toTexture, the result is the last module's texture; the module list is not empty here.
    return toTexture ? useRecord(moduleCount() - 1).texture : 0;
}

void CUserScene::fillInputTextures(CModule& m) {
    for (int i = 0; i < m.inputCount && i < CModule::INPUTS_MAX; ++i)
        m.inputTextures[i] = useRecord(m.inputSources[i]).texture;
}

void CUserScene::drawTexture(unsigned texture) {
    // Draws the texture over the whole viewport, using identity matrices and an orthographic -1..1
    // box, with texture corners 0..1 on the quad corners.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    glColorMask(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    // Afterwards alpha writes stay off and blending stays on, with texturing still enabled and
    // this texture bound.
    glColorMask(1, 1, 1, 0);
    glEnable(GL_BLEND);
}

namespace {
// Saves a texture's picture (the full-resolution screenshot).
void saveTexture(unsigned texture, const char* path) {
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    // Nothing is saved when the texture has no level-0 size.
    if (w <= 0 || h <= 0) return;
    Image up(w, h, 3);
    // Alignment 1 packs rows tightly at w*3 bytes. With the default of 4, a 5-pixel row of 15
    // bytes would be padded to 16 and the row copy would skew.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, up.data());
    Image img(w, h, 3);
    // OpenGL returns the bottom row first, so row y of img takes row h-1-y.
    for (int y = 0; y < h; ++y)
        std::memcpy(img.pixel(0, y), up.pixel(0, h - 1 - y), static_cast<size_t>(w) * 3);
    img.save(path);
}
} // namespace

void CUserScene::execute(const RenderStep& step, bool last) {
    const int t = step.target;
    // m is null when the target is a slot index or out of range.
    CModule* m = module(t);
    switch (step.kind) {
    case STEP_TO_TEXTURE:
        if (m) {
            fillInputTextures(*m);
            m->renderToTexture(engine().listRenderTex);
        }
        break;
    case STEP_DRAW: {
        // useRecord throws for a target that is neither a module nor a slot.
        const unsigned x = useRecord(t).texture;
        if (x != 0) {
            drawTexture(x);
            EngineSingletons& e = engine();
            // Only the top-level render's last step saves, so every overlay is in the picture.
            if (!e.pendingScreenshot.empty() && last && e.sceneRenderDepth == 1) {
                std::string file;
                // Swapping empties the pending request, so the screenshot is saved once.
                file.swap(e.pendingScreenshot);
                saveTexture(x, file.c_str());
            }
        } else if (m) {
            fillInputTextures(*m);
            m->render();
            // A flagged draw ends the target opened by STEP_BEGIN_TARGET. It keeps a texture that
            // is already recorded, or else takes the target's texture.
            if (step.flag) {
                ZELT_ASSERT(m->use.target != nullptr);
                m->use.target->end();
                if (m->use.texture == 0) m->use.texture = m->use.target->textureName();
            }
        } else if (CSceneObject* scene = slots_[t == SLOT_B_INDEX ? 1 : 0]) {
            scene->render(false);
        }
        break;
    }
    case STEP_BEGIN_TARGET: {
        ZELT_ASSERT(m != nullptr);
        ListRenderTex* pool = engine().listRenderTex;
        ZELT_ASSERT(pool != nullptr);
        // The scene's address, truncated to int, is the pool key; a key of 0 is replaced by 1.
        int key = static_cast<int>(reinterpret_cast<intptr_t>(this));
        m->use.target = pool->acquire(1, key ? key : 1, m->renderWidth, m->renderHeight);
        m->use.target->begin();
        break;
    }
    default:
        ZELT_ASSERT(false);
    }
}
