#pragma once
// Loads one of our module libraries and runs a module type the way the engine
// does, with a small engine API of the test's own: a sound block the test
// fills, textures that loadTexture hands out (and counts), input textures the
// test sets, and the engine's real shader setup strings (their errors
// recorded). Draws into a GlTestContext and reads pixels back.
#include "ZeltModule.h"
#include "tests/render/GlTestContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A loaded library; closed when it goes.
class ModuleLibrary {
  public:
    explicit ModuleLibrary(const std::string& name); // "core", "fx", ...
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    bool ok() const { return getModule_ != nullptr; }
    intptr_t getModule(int32_t index) const { return getModule_ ? getModule_(index) : 0; }
    const ModuleDescriptor* find(const char* type) const;
    const char* layout(int32_t index) const; // the parameter record's declarations

  private:
    void* handle_ = nullptr;
    GetModuleFn getModule_ = nullptr;
    const char* (*layout_)(int32_t) = nullptr;
};

// The fake engine API and what modules did with it.
struct FakeEngine {
    EngineApi api = {};
    float sound[ZELT_SOUND_FLOATS] = {};
    std::vector<unsigned> inputs;         // what inputTexture answers
    std::vector<std::string> loads;       // names passed to loadTexture
    std::vector<std::string> unloads;     // names passed to unloadTexture
    std::vector<std::string> setups;      // texts passed to shaderSetup
    std::vector<std::string> errors;      // shader setup and finish errors, as the engine would raise them
    unsigned textureColour = 0xffffffffu; // RGBA of the textures loadTexture makes
    std::vector<unsigned> made;           // GL textures it made
    unsigned textureToLoad = 0;           // when set, what loadTexture answers instead of making one

    FakeEngine();
    ~FakeEngine();
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    static FakeEngine* current;
};

// One module instance: the descriptor copy, its data block and its life.
class ModuleInstance {
  public:
    ModuleInstance(const ModuleDescriptor* type, const char* layout, FakeEngine& engine);
    ~ModuleInstance(); // kills it if started

    int32_t start();
    void render();
    void reset();
    void kill();
    int32_t inputMode(int32_t input);

    // A parameter by its header name (the test fails on an unknown name).
    float& f(const char* name) { return *reinterpret_cast<float*>(&words[word(name)]); }
    int32_t& i(const char* name) { return words[word(name)]; }
    void text(const char* name, const char* s); // a text parameter
    int word(const char* name);
    ModuleDescriptor& descriptor() { return copy_; }

    std::vector<int32_t> words; // the data block, 256 words

  private:
    ModuleDescriptor copy_;
    const char* layout_;
    bool started_ = false;
};

// Word index of a parameter in a module's header layout ("float red;...").
int paramWord(const char* layout, const char* name);

// Pixels of the current target, RGBA, bottom row first.
struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    const unsigned char* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    int brightness(int x, int y) const { return at(x, y)[0] + at(x, y)[1] + at(x, y)[2]; }
    int litCount(int threshold = 30) const; // pixels brighter than the threshold
};
Pixels readPixels();
void clearTarget(float r = 0, float g = 0, float b = 0);

// A GL texture of one solid colour (RGB), or with a bright square in the middle.
unsigned solidTexture(unsigned char r, unsigned char g, unsigned char b);
unsigned squareTexture(int size, int square);

// A 64 x 64 target (or one of the given size), the fake engine and the
// module under test.
class ModuleTest : public ::testing::Test {
  protected:
    ModuleTest() = default;
    ModuleTest(int width, int height) : gl{width, height} {}
    void SetUp() override { ASSERT_TRUE(gl.ok()); }
    // Loads the library, creates and starts an instance of the type.
    ModuleInstance& make(const char* library, const char* type);
    // Renders the module n times into a black target and reads the pixels.
    Pixels frames(int n = 1);

    GlTestContext gl{64, 64};
    FakeEngine engine;
    std::unique_ptr<ModuleLibrary> lib;
    std::unique_ptr<ModuleInstance> module;
};
