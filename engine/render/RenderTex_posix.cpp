#include "render/RenderTex.h"

// No pixel buffers outside Windows: every render texture copies.
RenderTexImpl* newPbufferRenderTex(int, int) { return nullptr; }
