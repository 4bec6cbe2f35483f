#pragma once
// The texture library: every image texture of the engine, loaded from the
// texture directory and shared by file name. Each (owner, name) request is an
// entry; the OpenGL texture goes when the last entry holding it is unloaded.
// A name with a "?" is a pair of images, "A" for opacity and "C" for colour,
// merged into one RGBA texture. Names compare without regard to case.
#include <string>
#include <utility>

class ListTex {
  public:
    struct Entry {
        int owner;        // 0 for the engine's interface, a module's key for modules
        std::string name; // as requested, relative to the texture directory, lower case
        unsigned texture; // shared by every entry with the same name
        Entry* next;
    };

    // Files are read from texDir (the installation's data\tex\, given by the
    // engine where it makes the library): a name is joined to it as it is.
    explicit ListTex(std::string texDir) : texDir_(std::move(texDir)) {}
    // Deletes every entry's texture from OpenGL (needs the context current).
    ~ListTex();
    ListTex(const ListTex&) = delete;
    ListTex& operator=(const ListTex&) = delete;

    // The shared texture of name, loading it when it is not loaded yet; records
    // a new entry either way. A file that cannot be read or decoded gives a
    // visible substitute (a magenta and black checkerboard) and a warning.
    unsigned load(int owner, const char* name);
    // The texture of name, or 0 when it is not loaded.
    unsigned texture(const char* name) const;
    bool isInUse(unsigned texture) const;
    // Removes the first entry of owner and name; deletes the texture with its last entry.
    void unload(int owner, const char* name);
    // Warns "TEXTURE STILL LOADED" for every entry of owner.
    void reportLeftovers(int owner) const;
    // "TEXTURE DUMP", then one line per entry: name, texture name in decimal.
    void dump() const;

    const Entry* head() const { return head_; }

  private:
    const Entry* find(const std::string& lowerName) const;
    unsigned loadFile(const std::string& path);
    unsigned loadPair(const std::string& path);

    std::string texDir_;
    Entry* head_ = nullptr;
};
