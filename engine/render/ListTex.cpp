/*
 * Keeps a singly linked list of texture requests, newest first, each pairing an owner key and a
 * lower-cased name with an OpenGL texture number. load either reuses the texture recorded under
 * the name or reads the file (or the pair of files for a name with a question mark), and pushes a
 * new entry either way. unload removes one entry and deletes the texture only when no other entry
 * still holds that number. The destructor deletes what remains, each texture once.
 */
#include "render/ListTex.h"

#include "core/Log.h"
#include "render/Image.h"
#include "render/ZeltGl.h"

#include <cctype>
#include <cstring>
#include <set>

static const char kUnit[] = "ListTex";

namespace {

enum { PATH_MAX_CHARS = 1023 };

// Each byte goes through unsigned char because std::tolower on a negative char is undefined;
// "Logo.PNG" and "logo.png" both give the key "logo.png".
std::string lowerCase(const char* text) {
    std::string s(text);
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The substitute for an image that cannot be had, with a warning naming the file.
unsigned substitute(const std::string& path) {
    logWarn(SRCPOS, "Unable to load texture, using a substitute", path.c_str());
    return Image::checkerboard().upload();
}

void deleteTexture(unsigned texture) {
    GLuint t = texture;
    glDeleteTextures(1, &t);
}

} // namespace

// Entries share texture numbers, so the set lets each number reach glDeleteTextures once; a zero
// texture is skipped.
ListTex::~ListTex() {
    std::set<unsigned> deleted;
    while (head_) {
        Entry* e = head_;
        head_ = e->next;
        if (e->texture && deleted.insert(e->texture).second) deleteTexture(e->texture);
        delete e;
    }
}

// Since load pushes at the head, the match found is the newest entry of that name.
const ListTex::Entry* ListTex::find(const std::string& lowerName) const {
    for (const Entry* e = head_; e; e = e->next)
        if (e->name == lowerName) return e;
    return nullptr;
}

unsigned ListTex::loadFile(const std::string& path) {
    Image image;
    if (!image.load(path.c_str())) return substitute(path);
    return image.upload();
}

// The opacity image (first "?" as "A") goes into the alpha of the colour image
// (first "?" as "C"), scaled to the colour image's size first.
unsigned ListTex::loadPair(const std::string& path) {
    logInfo(SRCPOS, "  multiple textures...");
    logInfo(SRCPOS, "  loading...");
    std::string opacityPath = path, colourPath = path;
    const size_t q = path.find('?');
    // Only the first question mark is replaced: "fire?.png" gives "fireA.png" and "fireC.png".
    opacityPath[q] = 'A';
    colourPath[q] = 'C';
    Image opacity, colour;
    // The opacity file is tried first, so when both are missing the warning names only the opacity
    // file.
    if (!opacity.load(opacityPath.c_str())) return substitute(opacityPath);
    if (!colour.load(colourPath.c_str())) return substitute(colourPath);
    const int width = colour.width(), height = colour.height();
    logInfo(SRCPOS, "  combining...");
    // Scaling first makes the opacity image hold exactly width * height pixels, which the copy
    // loop below relies on.
    if (opacity.width() != width || opacity.height() != height) opacity.scale(width, height);
    opacity.convertToLuminance();
    colour.convertToRGBA();
    const unsigned char* a = opacity.data();
    unsigned char* c = colour.data();
    // Luminance has one byte per pixel and RGBA four, so pixel i's opacity lands in byte i * 4 +
    // 3, its alpha.
    for (int i = 0, n = width * height; i < n; ++i)
        c[i * 4 + 3] = a[i];
    const unsigned texture = colour.upload();
    logInfo(SRCPOS, "  done.");
    return texture;
}

// A combined path over 1023 characters is not cut short (the cut path could
// name another file): it counts as a file that cannot be read.
unsigned ListTex::load(int owner, const char* name) {
    if (!name) name = "";
    const std::string path = texDir_ + name;
    const std::string lowerName = lowerCase(name);

    unsigned texture = 0;
    const Entry* cached = find(lowerName);
    // An entry whose texture is 0 counts as not loaded, and the file is read again.
    if (cached && cached->texture) {
        logInfo(SRCPOS, "cached", name);
        texture = cached->texture;
    } else {
        logInfo(SRCPOS, "loading", name);
        if (path.size() > PATH_MAX_CHARS)
            texture = substitute(path);
        else if (path.find('?') != std::string::npos)
            texture = loadPair(path);
        else
            texture = loadFile(path);
    }
    // The entry is recorded even for a substitute, so a later load of the same name reuses the
    // checkerboard rather than retrying the file.
    head_ = new Entry{owner, lowerName, texture, head_};
    return texture;
}

unsigned ListTex::texture(const char* name) const {
    const Entry* e = find(lowerCase(name ? name : ""));
    return e ? e->texture : 0;
}

bool ListTex::isInUse(unsigned texture) const {
    for (const Entry* e = head_; e; e = e->next)
        if (e->texture == texture) return true;
    return false;
}

void ListTex::unload(int owner, const char* name) {
    if (!name) name = "";
    logInfo(SRCPOS, "unloading texture", name);
    const std::string lowerName = lowerCase(name);
    Entry** link = &head_;
    while (*link && !((*link)->owner == owner && (*link)->name == lowerName))
        link = &(*link)->next;
    Entry* e = *link;
    if (!e) return;
    *link = e->next;
    const unsigned texture = e->texture;
    delete e;
    if (!isInUse(texture)) {
        logInfo(SRCPOS, "glDeleteTextures(...)", name);
        deleteTexture(texture);
    }
}

void ListTex::reportLeftovers(int owner) const {
    for (const Entry* e = head_; e; e = e->next)
        if (e->owner == owner) logWarn(SRCPOS, "TEXTURE STILL LOADED", e->name.c_str());
}

void ListTex::dump() const {
    logInfo(SRCPOS, "TEXTURE DUMP");
    for (const Entry* e = head_; e; e = e->next)
        logInfo(SRCPOS, e->name.c_str(), std::to_string(e->texture).c_str());
}
