#pragma once
// The pool of render textures: handed out by requested size, taken back by
// the release pass at the start of every drawn frame, destroyed only with the
// pool. The pool owns its render textures.
#include "core/PtrArray.h"

class RenderTex;

class ListRenderTex {
  public:
    ListRenderTex() = default;
    ~ListRenderTex();
    ListRenderTex(const ListRenderTex&) = delete;
    ListRenderTex& operator=(const ListRenderTex&) = delete;

    // A new render texture, free (in use 0), appended; logs "Adding Renderable Texture".
    RenderTex* add(int owner, int width, int height);
    // The first free render texture of exactly that requested size, or null.
    RenderTex* findFree(int width, int height) const;
    // A free one of that size, else a new one; then lent to owner with the in-use value.
    RenderTex* acquire(int owner, int inUse, int width, int height);
    // Index of the first render texture whose texture name is texture, or -1.
    int indexOfTexture(unsigned texture) const;
    // Keeps the render texture with that texture name through the next release
    // pass (owner 0, in use 1); its index, or -1 when there is none.
    int keep(unsigned texture);
    // Once per drawn frame: kept ones lose their keep mark, the others become free.
    void release();

    int getCount() const { return items_.getCount(); }
    RenderTex* get(int i) const { return static_cast<RenderTex*>(items_.get(i)); }

  private:
    PtrArray items_;
};
