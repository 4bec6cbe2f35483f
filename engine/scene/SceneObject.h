#pragma once
// What the scene list, the sequencer and the engine's script host use of a
// loaded scene file. CUserScene implements it; the sequencer's tests use
// small fakes, so the sequencer runs without compiled scenes or GL.
class CSceneObject {
  public:
    // Scene kinds, the "type" of a scene file.
    enum Kind { KIND_NONE = 0, KIND_SCENE = 1, KIND_FADE = 2, KIND_OVERLAY = 3 };
    // Input slots of fades (A the picture faded from, B the one faded to) and
    // overlays (A, the picture below).
    enum Slot { SLOT_A = 0, SLOT_B = 1 };

    virtual ~CSceneObject() = default;

    virtual int type() const = 0;
    // An information text ("name", "file", "filename", ...) or nullptr.
    virtual const char* info(const char* key) const = 0;
    // The scene becomes active / stops being shown.
    virtual void reset() = 0;
    virtual void end() = 0;
    // Draws one frame into the current target (0), or into a texture whose
    // GL name is returned. Errors propagate as exceptions.
    virtual unsigned render(bool toTexture) = 0;
    // The scene's program set its finished flag in the last render.
    virtual bool isFinished() const = 0;
    // The scene drawn for an input slot; nullptr for none.
    virtual void setInput(Slot slot, CSceneObject* scene) = 0;

    // For the script commands. True while the scene's own program or modules
    // run (its render may be anywhere on the call stack): reload and tweaks
    // aimed at it must then fail.
    virtual bool busy() const { return false; }
    // The scene program's "gettweak" and "settweak" functions.
    virtual float getTweak(int n) { return (void)n, 0.0f; }
    virtual void setTweak(int n, float value) { (void)n, (void)value; }
    // Discards the compiled program and loads the scene again from its
    // "filename"; raises what loading raises. False when the object has no
    // file to load from.
    virtual bool reload() { return false; }
};
