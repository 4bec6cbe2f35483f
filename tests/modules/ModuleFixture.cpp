#include "tests/modules/ModuleFixture.h"

#include "core/ZeltException.h"
#include "render/ZeltGl.h"
#include "scene/ShaderSetup.h"

#include <cstring>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

// The fake API functions get no engine of their own, so they use this pointer. The newest engine
// sets it, and its destructor clears it.
FakeEngine* FakeEngine::current = nullptr;

ModuleLibrary::ModuleLibrary(const std::string& name) {
#ifdef _WIN32
    const std::string path = std::string(ZELT_MODULE_DIR) + "/" + name + ".dll";
    HMODULE h = LoadLibraryA(path.c_str());
    handle_ = h;
    // On failure `handle_` stays null and neither symbol is looked up.
    if (!h) return;
    getModule_ = reinterpret_cast<GetModuleFn>(reinterpret_cast<void*>(GetProcAddress(h, "getModule")));
    layout_ = reinterpret_cast<const char* (*)(int32_t)>(
        reinterpret_cast<void*>(GetProcAddress(h, "zeltModuleLayout")));
#else
    const std::string path = std::string(ZELT_MODULE_DIR) + "/" + name + ".so";
    // RTLD_NOW resolves every symbol at load, so a missing one fails here. RTLD_LOCAL keeps one
    // library's symbols from resolving another's.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return;
    getModule_ = reinterpret_cast<GetModuleFn>(dlsym(handle_, "getModule"));
    layout_ = reinterpret_cast<const char* (*)(int32_t)>(dlsym(handle_, "zeltModuleLayout"));
#endif
}

ModuleLibrary::~ModuleLibrary() {
    // Nothing was opened when loading failed.
    if (!handle_) return;
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
}

// Walks the indexes until getModule returns 0 and gives the first descriptor whose name matches,
// or null.
const ModuleDescriptor* ModuleLibrary::find(const char* type) const {
    for (int32_t i = 0;; ++i) {
        const auto* d = reinterpret_cast<const ModuleDescriptor*>(getModule(i));
        if (!d) return nullptr;
        if (std::strcmp(d->name, type) == 0) return d;
    }
}

// Null when the library does not export zeltModuleLayout.
const char* ModuleLibrary::layout(int32_t index) const { return layout_ ? layout_(index) : nullptr; }

namespace {

void fakeLog(const char*, const char*) {}
const char* fakeRunScript(ModuleDescriptor*, const char*) { return "?"; }
const char* fakeInstallDir() { return ""; }
const char* fakeGetPreference(ModuleDescriptor*, const char*, const char* def) { return def; }
void fakeSetPreference(ModuleDescriptor*, const char*, const char*) {}

unsigned fakeLoadTexture(void*, const char* name) {
    FakeEngine* e = FakeEngine::current;
    e->loads.push_back(name);
    // A texture set by the test is returned as it is and not added to `made`, so the test must
    // delete it itself.
    if (e->textureToLoad) return e->textureToLoad;
    const unsigned c = e->textureColour;
    // The colour is read as 0xAABBGGRR with the top byte ignored. For example, 0xff00ff00 gives
    // red 0, green 255 and blue 0.
    const unsigned t = solidTexture(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff);
    e->made.push_back(t);
    return t;
}
void fakeUnloadTexture(void*, const char* name) { FakeEngine::current->unloads.push_back(name); }
int32_t fakeKeep(ModuleDescriptor*, unsigned) { return -1; }
// An index out of range gives 0, meaning no texture.
unsigned fakeInputTexture(ModuleDescriptor*, int32_t index) {
    const auto& in = FakeEngine::current->inputs;
    return (index >= 0 && index < static_cast<int32_t>(in.size())) ? in[index] : 0u;
}

// The engine's own shader setup strings, with the instance's input textures
// from input 1 on, as the engine API passes them. An error is recorded, as
// the engine records it to raise once the module function has returned.
void fakeShaderSetup(ModuleDescriptor* m, const char* text) {
    FakeEngine* e = FakeEngine::current;
    e->setups.push_back(text);
    // Input 0 is not passed on. With inputs {a, b}, count is 1 and the pointer is at b. With no
    // inputs or one input, count is 0 and the pointer is null.
    const int count = e->inputs.size() > 1 ? static_cast<int>(e->inputs.size()) - 1 : 0;
    try {
        shaderSetup(m ? m->name : "", text, count, count ? e->inputs.data() + 1 : nullptr);
    } catch (const ZeltError& error) {
        // The error is kept instead of propagating, so the module function returns normally and
        // the test checks `errors` afterwards.
        e->errors.push_back(error.text());
    }
}
void fakeShaderFinish(ModuleDescriptor* m, const char* text) {
    FakeEngine* e = FakeEngine::current;
    const int count = e->inputs.size() > 1 ? static_cast<int>(e->inputs.size()) - 1 : 0;
    try {
        shaderFinish(m ? m->name : "", text, count);
    } catch (const ZeltError& error) {
        e->errors.push_back(error.text());
    }
}
void fakeRegisterNative(ModuleDescriptor*, NativeFn) {}

} // namespace

FakeEngine::FakeEngine() {
    current = this;
    api.frameTime = 1.0f / 60.0f;
    api.time = 1.0f;
    api.aspect = 1.0f;
    api.sound = sound;
    api.log = fakeLog;
    api.runScript = fakeRunScript;
    api.installDir = fakeInstallDir;
    api.getPreference = fakeGetPreference;
    api.setPreference = fakeSetPreference;
    api.loadTexture = fakeLoadTexture;
    api.unloadTexture = fakeUnloadTexture;
    api.keepRenderTexture = fakeKeep;
    api.inputTexture = fakeInputTexture;
    api.shaderSetup = fakeShaderSetup;
    api.shaderFinish = fakeShaderFinish;
    api.registerNative = fakeRegisterNative;
}

FakeEngine::~FakeEngine() {
    // Deletes every texture in `made`, including those that tests pushed there themselves.
    for (unsigned t : made)
        glDeleteTextures(1, &t);
    // A newer engine may already have replaced `current`, so it is cleared only while it still
    // points here.
    if (current == this) current = nullptr;
}

ModuleInstance::ModuleInstance(const ModuleDescriptor* type, const char* layout, FakeEngine& engine)
    : words(256, 0), layout_(layout) {
    // The instance owns a copy of the descriptor whose data, api and instance fields point at this
    // object. bind and every later call receive the copy.
    std::memcpy(&copy_, type, sizeof copy_);
    copy_.data = words.data();
    copy_.api = &engine.api;
    copy_.instance = this;
    copy_.bind(&copy_);
}

ModuleInstance::~ModuleInstance() { kill(); }

int32_t ModuleInstance::start() {
    const int32_t r = copy_.start(&copy_);
    // A zero result from start leaves the instance unstarted, and render, reset and kill then do
    // nothing.
    started_ = r != 0;
    return r;
}
namespace {
// An input the module takes directly, drawn into the target as its source
// would draw itself: the whole target, opaque.
void drawDirectInput(unsigned texture) {
    // All attributes and all three matrices are pushed, so the module finds the state exactly as
    // it was before this draw.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    for (GLenum matrix : {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE}) {
        glMatrixMode(matrix);
        glPushMatrix();
        glLoadIdentity();
    }
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    // REPLACE draws the texel colour unchanged by the current colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(-1, -1);
    glTexCoord2f(1, 0), glVertex2f(1, -1);
    glTexCoord2f(1, 1), glVertex2f(1, 1);
    glTexCoord2f(0, 1), glVertex2f(-1, 1);
    glEnd();
    // Popped in the reverse order of the pushes.
    for (GLenum matrix : {GL_TEXTURE, GL_MODELVIEW, GL_PROJECTION}) {
        glMatrixMode(matrix);
        glPopMatrix();
    }
    glPopAttrib();
}
} // namespace

// As the engine renders a module: each input it asks to take directly is drawn
// into the target first and handed to it as no texture.
void ModuleInstance::render() {
    if (!started_) return;
    std::vector<unsigned>& inputs = FakeEngine::current->inputs;
    // The caller's inputs are put back after render, so zeroing direct inputs lasts for this call
    // only.
    const std::vector<unsigned> given = inputs;
    if (copy_.inputMode)
        for (size_t i = 0; i < inputs.size(); ++i)
            if (copy_.inputMode(&copy_, static_cast<int32_t>(i)) == ZELT_INPUT_DIRECT) {
                // A zero input draws nothing but is still handed over as 0.
                if (inputs[i]) drawDirectInput(inputs[i]);
                inputs[i] = 0;
            }
    copy_.render(&copy_);
    inputs = given;
}
void ModuleInstance::reset() {
    if (started_) copy_.reset(&copy_);
}
void ModuleInstance::kill() {
    if (started_) copy_.kill(&copy_);
    // Cleared so that a later kill, such as the one in the destructor, does not kill the module
    // twice.
    started_ = false;
}
int32_t ModuleInstance::inputMode(int32_t input) {
    // -1 when the module has no inputMode function.
    return copy_.inputMode ? copy_.inputMode(&copy_, input) : -1;
}

void ModuleInstance::text(const char* name, const char* s) {
    const int at = word(name);
    // Always writes exactly 32 words, one character each. `s` stops at the terminator, so the rest
    // are zeros. For example, "hi" gives 'h', 'i' and then 30 zeros. The signed char cast makes
    // bytes above 127 negative.
    for (int k = 0; k < 32; ++k) {
        words[at + k] = static_cast<signed char>(*s);
        if (*s) ++s;
    }
}

int ModuleInstance::word(const char* name) {
    const int w = paramWord(layout_, name);
    if (w < 0) {
        ADD_FAILURE() << "no parameter " << name;
        return 255;
    }
    return w;
}

ModuleInstance& ModuleTest::make(const char* library, const char* type) {
    // Killed before the library is replaced, because kill calls into code that must still be
    // loaded.
    module.reset(); // killed while its library is still loaded
    lib.reset(new ModuleLibrary(library));
    EXPECT_TRUE(lib->ok()) << library;
    const ModuleDescriptor* d = nullptr;
    const char* layout = nullptr;
    // Stops at the first descriptor with the matching name or at the null that ends the list. It
    // does not run at all if the library failed to load, which leaves `d` null.
    for (int32_t i = 0; lib->ok(); ++i) {
        d = reinterpret_cast<const ModuleDescriptor*>(lib->getModule(i));
        if (!d || std::strcmp(d->name, type) == 0) {
            layout = d ? lib->layout(i) : nullptr;
            break;
        }
    }
    if (!d) {
        ADD_FAILURE() << "no module " << type << " in " << library;
        module.reset();
        // There is no instance to return, so the test is abandoned.
        throw std::runtime_error("module missing");
    }
    module.reset(new ModuleInstance(d, layout, engine));
    // Started at once, so a test can set parameters and render straight away.
    EXPECT_NE(module->start(), 0);
    return *module;
}

// Each frame clears colour and depth before rendering. Only the last frame is read back.
Pixels ModuleTest::frames(int n) {
    for (int k = 0; k < n; ++k) {
        clearTarget();
        module->render();
    }
    return readPixels();
}

int paramWord(const char* layout, const char* name) {
    int word = 0;
    std::stringstream in(layout ? layout : "");
    std::string decl;
    // Each ';'-ended declaration is read as a type and a field. An array field "x[32]" takes 32
    // words and any other field takes 1, so the result is the sum of the sizes before the match. A
    // null layout or an unknown name gives -1.
    while (std::getline(in, decl, ';')) {
        std::stringstream parts(decl);
        std::string type, field;
        parts >> type >> field;
        const size_t bracket = field.find('[');
        const int size = bracket == std::string::npos ? 1 : std::stoi(field.substr(bracket + 1));
        if (field.substr(0, bracket) == name) return word;
        word += size;
    }
    return -1;
}

// Counts the pixels whose brightness is above the threshold.
int Pixels::litCount(int threshold) const {
    int n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (brightness(x, y) > threshold) ++n;
    return n;
}

Pixels readPixels() {
    GLint v[4];
    // The size comes from the viewport, so the read covers exactly the drawn area.
    glGetIntegerv(GL_VIEWPORT, v);
    Pixels p;
    p.width = v[2];
    p.height = v[3];
    p.rgba.resize(static_cast<size_t>(p.width) * p.height * 4);
    // Alignment 1 packs the rows tightly for any width, matching the size of the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, p.width, p.height, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    return p;
}

void clearTarget(float r, float g, float b) {
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

namespace {
unsigned upload(int size, const std::vector<unsigned char>& rgb) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // With alignment 1, RGB rows whose byte count is not a multiple of 4 are still read as tightly
    // packed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    // NEAREST filtering needs no mipmaps, so the single level is enough for the texture to be
    // complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}
} // namespace

unsigned solidTexture(unsigned char r, unsigned char g, unsigned char b) {
    std::vector<unsigned char> rgb;
    // A 4 x 4 texture has 16 texels, three bytes each.
    for (int k = 0; k < 16; ++k) {
        rgb.push_back(r);
        rgb.push_back(g);
        rgb.push_back(b);
    }
    return upload(4, rgb);
}

unsigned squareTexture(int size, int square) {
    std::vector<unsigned char> rgb(static_cast<size_t>(size) * size * 3, 0);
    // Centres the white square. For example, size 16 with square 8 gives lo 4 and hi 12, so texels
    // 4 to 11 on each axis are white.
    const int lo = (size - square) / 2, hi = lo + square;
    for (int y = lo; y < hi; ++y)
        for (int x = lo; x < hi; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<size_t>(y) * size + x) * 3 + c] = 255;
    return upload(size, rgb);
}
