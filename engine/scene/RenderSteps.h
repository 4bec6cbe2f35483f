#pragma once
// The order in which a scene's modules draw, derived from the module list's
// input connections. Portable: the step list is built over an abstract view
// of the scene (RenderGraph), so it is tested without GL or libraries.
#include <cstdint>
#include <vector>

class RenderTex;

// Render bookkeeping of one picture (a module's or an input slot's) within one render.
struct UseRecord {
    int32_t consumers = 0;       // module inputs that take this picture
    bool needsTexture = false;   // the picture must exist as a texture
    RenderTex* target = nullptr; // where the module draws when rendered with direct inputs
    unsigned texture = 0;        // the picture as a texture, once made; 0 none yet
    bool visited = false;        // scratch mark of the step builder
};

enum RenderStepKind { STEP_DRAW = 0, STEP_TO_TEXTURE = 1, STEP_BEGIN_TARGET = 2 };
enum { RENDER_STEPS_MAX = 256, SLOT_A_INDEX = -1, SLOT_B_INDEX = -2 };
enum { INPUT_MODE_NONE = 0, INPUT_MODE_DIRECT = 1, INPUT_MODE_TEXTURE = 2 };

struct RenderStep {
    int target; // module index, or -1 / -2 for input slots A / B
    int kind;   // RenderStepKind
    bool flag;  // draw step: the module draws into its own target, ended afterwards
    bool operator==(const RenderStep& o) const {
        return target == o.target && kind == o.kind && flag == o.flag;
    }
};

// A scene as the step builder sees it. Module indexes are positions in the
// module list; the last module is the output.
class RenderGraph {
  public:
    virtual ~RenderGraph() = default;
    virtual int moduleCount() const = 0;
    virtual int inputCount(int module) const = 0;
    // module index, -1 slot A, -2 slot B
    virtual int inputSource(int module, int input) const = 0;
    // The mode the module's library asks for, or def when it offers no answer.
    virtual int askInputMode(int module, int input, int def) = 0;
    // This frame's mode of an input.
    virtual void setInputMode(int module, int input, int mode) = 0;
    virtual int inputMode(int module, int input) const = 0;
    // The use record of a module (>= 0) or slot (-1, -2).
    virtual UseRecord& useRecord(int index) = 0;
    // Renders a slot's scene to a texture; sets the record's texture and target.
    virtual void renderSlotToTexture(int slot) = 0;
};

// Marks the pictures that the inputs of module m take, recursively.
void markInputs(RenderGraph& g, int m);
// Appends the steps that bring target m to the current target (direct) or to
// a texture; returns the new step count. Throws "TOO MANY RENDER STEPS".
int buildSteps(RenderGraph& g, int m, int n, bool direct, std::vector<RenderStep>& steps);
// Steps 3 to 10 of a scene's render: records reset and marked, slot textures
// made, steps built. prerender: "gl/prerendertex" or a pending screenshot.
std::vector<RenderStep> planRender(RenderGraph& g, bool toTexture, bool prerender);
