/*
 * Keeps a pool of render textures owned through a pointer array. acquire reuses a free entry of
 * the same size or appends a new one; keep exempts one texture from the next release pass, and
 * release frees every other entry. Entries are deleted only when the pool is destroyed.
 */
#include "render/ListRenderTex.h"

#include "core/Log.h"
#include "render/RenderTex.h"

static const char kUnit[] = "ListRenderTex";

ListRenderTex::~ListRenderTex() {
    for (int i = 0; i < getCount(); ++i)
        delete get(i);
}

RenderTex* ListRenderTex::add(int owner, int width, int height) {
    logInfo(SRCPOS, "Adding Renderable Texture");
    RenderTex* rt = new RenderTex(width, height);
    // A new entry starts free; acquire then sets its owner and in-use value.
    rt->inUse = 0;
    rt->owner = owner;
    items_.add(rt);
    return rt;
}

RenderTex* ListRenderTex::findFree(int width, int height) const {
    for (int i = 0; i < getCount(); ++i) {
        RenderTex* rt = get(i);
        if (rt->inUse == 0 && rt->width == width && rt->height == height) return rt;
    }
    return nullptr;
}

RenderTex* ListRenderTex::acquire(int owner, int inUse, int width, int height) {
    RenderTex* rt = findFree(width, height);
    if (!rt) rt = add(owner, width, height);
    // Owner and in-use value are overwritten whether the entry was reused or newly made.
    rt->owner = owner;
    rt->inUse = inUse;
    return rt;
}

int ListRenderTex::indexOfTexture(unsigned texture) const {
    for (int i = 0; i < getCount(); ++i)
        if (get(i)->textureName() == texture) return i;
    return -1;
}

int ListRenderTex::keep(unsigned texture) {
    const int i = indexOfTexture(texture);
    if (i < 0) return -1;
    RenderTex* rt = get(i);
    rt->owner = 0;
    rt->keep = true;
    rt->inUse = 1;
    return i;
}

void ListRenderTex::release() {
    for (int i = 0; i < getCount(); ++i) {
        RenderTex* rt = get(i);
        // A kept entry survives exactly one release pass and becomes free at the next one unless
        // kept again.
        if (rt->keep)
            rt->keep = false;
        else
            rt->inUse = 0;
    }
}
