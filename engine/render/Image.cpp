/*
 * Decodes, resamples, converts and saves 8-bit images through stb, and uploads them as mipmapped
 * OpenGL textures. An Image either is empty, with zero sizes, or holds exactly width x height x
 * channels bytes, top row first. upload works on a copy: it sizes the copy for the driver, turns
 * it bottom-up and builds every level itself with a box filter. grabFrameBuffer reads the viewport
 * and turns it top-down for saving. save picks its writer from the path's extension.
 */
#include "render/Image.h"

#include "core/Os.h"
#include "render/ZeltGl.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads in 64 KiB chunks. ok is false when the file cannot be opened or a read error occurred. An
// empty file gives ok with no bytes, which loadFromMemory then rejects.
std::vector<unsigned char> readWholeFile(const char* path, bool& ok) {
    std::vector<unsigned char> bytes;
    ok = false;
    FILE* f = os::openFile(path, "rb");
    if (!f) return bytes;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    ok = !std::ferror(f);
    std::fclose(f);
    return bytes;
}

// Resamples one 8-bit image into another of the same channel count; the
// channels are treated alike (no alpha weighting), in linear space.
void resample(const unsigned char* src, int sw, int sh, unsigned char* dst, int dw, int dh, int channels,
              stbir_filter filter) {
    // Strides of 0 tell stb that rows are packed tightly, width x channels bytes each.
    stbir_resize_uint8_generic(src, sw, sh, 0, dst, dw, dh, 0, channels, STBIR_ALPHA_CHANNEL_NONE, 0,
                               STBIR_EDGE_CLAMP, filter, STBIR_COLORSPACE_LINEAR, nullptr);
}

// v & (v - 1) clears the lowest set bit, leaving zero only for a single bit: 64 passes, 48 leaves
// 32 and fails.
bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// The power of two nearest to v (ties go up), as GLU picks for its mipmaps.
int nearestPowerOfTwo(int v) {
    // For v = 300, p stops at 256; 44 < 212 gives 256. For v = 384 both gaps are 128, so the tie
    // goes to 512. For v = 0 the result is 1.
    int p = 1;
    while (p * 2 <= v)
        p *= 2;
    return (v - p < p * 2 - v) ? p : p * 2;
}

bool glHasNonPowerOfTwo() {
    // atoi reads the leading major number of the version string, so "2.1 ..." gives 2 and "1.5
    // ..." gives 1.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version && std::atoi(version) >= 2) return true;
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return ext && std::strstr(ext, "GL_ARB_texture_non_power_of_two");
}

// Any count other than 1 to 3, including 4, is uploaded as RGBA.
GLenum glFormat(int channels) {
    switch (channels) {
    case 1:
        return GL_LUMINANCE;
    case 2:
        return GL_LUMINANCE_ALPHA;
    case 3:
        return GL_RGB;
    default:
        return GL_RGBA;
    }
}

// Writer callback for the stb writers: context is the open FILE, and write errors are found later
// through ferror in save.
void writeToFile(void* context, void* data, int size) {
    FILE* f = static_cast<FILE*>(context);
    if (size > 0) std::fwrite(data, 1, static_cast<size_t>(size), f);
}

} // namespace

// Arguments out of range leave the default empty image.
Image::Image(int width, int height, int channels) {
    if (width < 1 || height < 1 || channels < 1 || channels > 4) return;
    width_ = width;
    height_ = height;
    channels_ = channels;
    pixels_.assign(static_cast<size_t>(width) * height * channels, 0);
}

bool Image::loadFromMemory(const unsigned char* bytes, size_t size) {
    *this = Image();
    // stb takes the size as an int, so sizes above INT_MAX are refused before the cast.
    if (!bytes || size == 0 || size > 0x7fffffff) return false;
    int w = 0, h = 0, n = 0;
    // A requested channel count of 0 keeps the file's own count in n.
    unsigned char* p = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &n, 0);
    if (!p) return false;
    width_ = w;
    height_ = h;
    channels_ = n;
    pixels_.assign(p, p + static_cast<size_t>(w) * h * n);
    stbi_image_free(p);
    return true;
}

bool Image::load(const char* path) {
    *this = Image();
    if (!path) return false;
    bool ok;
    std::vector<unsigned char> bytes = readWholeFile(path, ok);
    // A read error returns false without decoding the partial bytes.
    return ok && loadFromMemory(bytes.data(), bytes.size());
}

void Image::scale(int w, int h) {
    if (empty() || w < 1 || h < 1 || (w == width_ && h == height_)) return;
    // A size whose bytes would not fit (or would wrap in 32 bits) is not made.
    if (static_cast<unsigned long long>(w) * static_cast<unsigned long long>(h) * channels_ > (1ull << 30))
        return;
    std::vector<unsigned char> out(static_cast<size_t>(w) * h * channels_);
    // The triangle filter gives the bilinear scaling promised for scale.
    resample(pixels_.data(), width_, height_, out.data(), w, h, channels_, STBIR_FILTER_TRIANGLE);
    pixels_.swap(out);
    width_ = w;
    height_ = h;
}

void Image::convertToRGBA() {
    if (empty() || channels_ == 4) return;
    std::vector<unsigned char> out(static_cast<size_t>(width_) * height_ * 4);
    const unsigned char* s = pixels_.data();
    // A grey+alpha pixel (g, a) becomes (g, g, g, a), a grey pixel becomes (g, g, g, 255), and RGB
    // gets alpha 255.
    for (size_t i = 0, n = static_cast<size_t>(width_) * height_; i < n; ++i, s += channels_) {
        unsigned char* d = &out[i * 4];
        if (channels_ <= 2) {
            d[0] = d[1] = d[2] = s[0];
            d[3] = channels_ == 2 ? s[1] : 255;
        } else {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 255;
        }
    }
    pixels_.swap(out);
    channels_ = 4;
}

void Image::convertToLuminance() {
    if (empty() || channels_ == 1) return;
    std::vector<unsigned char> out(static_cast<size_t>(width_) * height_);
    const unsigned char* s = pixels_.data();
    for (size_t i = 0; i < out.size(); ++i, s += channels_) {
        if (channels_ <= 2)
            out[i] = s[0];
        else
            out[i] = static_cast<unsigned char>((299 * s[0] + 587 * s[1] + 114 * s[2] + 500) / 1000);
    }
    pixels_.swap(out);
    channels_ = 1;
}

// Level 0 keeps the image's size when the driver takes any size (OpenGL 2 or
// GL_ARB_texture_non_power_of_two); an OpenGL 1.x driver gets the nearest
// powers of two, as gluBuild2DMipmaps would scale. Anything above the largest
// texture size is halved until it fits. The levels below are made by our own
// scaler, each from the one above, down to 1 x 1. Rows go bottom-up, so the
// picture stands upright with texture coordinate t = 0 at its bottom.
unsigned Image::upload() const {
    // A const method, so all sizing, flipping and mip-building happen on this copy; an empty image
    // uploads the checkerboard.
    Image level = empty() ? checkerboard() : *this;
    int w = level.width_, h = level.height_;
    if (!glHasNonPowerOfTwo()) {
        // On a 1.x driver 300 x 200 becomes 256 x 256: for 200, the gaps to 128 and 256 are 72 and
        // 56.
        if (!isPowerOfTwo(w)) w = nearestPowerOfTwo(w);
        if (!isPowerOfTwo(h)) h = nearestPowerOfTwo(h);
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (maxSize < 64) maxSize = 64; // every OpenGL has at least 64
    // Halving keeps a power of two a power of two, so the sizes chosen above stay valid for 1.x.
    while (w > maxSize)
        w /= 2;
    while (h > maxSize)
        h /= 2;
    // scale does nothing when the size is already right.
    level.scale(w, h);

    // Bottom row first.
    const size_t row = static_cast<size_t>(level.width_) * level.channels_;
    // Swaps row y with its mirror; with an odd height the middle row stays in place.
    for (int y = 0; y < level.height_ / 2; ++y)
        std::swap_ranges(level.pixels_.begin() + y * row, level.pixels_.begin() + (y + 1) * row,
                         level.pixels_.begin() + (level.height_ - 1 - y) * row);

    // An alignment of 1 stops GL assuming rows padded to 4 bytes, which tight rows of odd width in
    // RGB or grey are not. The previous value is restored at the end.
    GLint oldAlign = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlign);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    const GLenum format = glFormat(level.channels_);
    // Each pass uploads level n and then box-filters it down to half size. 256 x 64 gives 9
    // levels: 256x64, 128x32, 64x16, 32x8, 16x4, 8x2, 4x1, 2x1, 1x1. Once a side reaches 1,
    // std::max keeps it at 1.
    for (int n = 0;; ++n) {
        glTexImage2D(GL_TEXTURE_2D, n, static_cast<GLint>(format), level.width_, level.height_, 0, format,
                     GL_UNSIGNED_BYTE, level.pixels_.data());
        if (level.width_ == 1 && level.height_ == 1) break;
        const int nw = std::max(1, level.width_ / 2), nh = std::max(1, level.height_ / 2);
        std::vector<unsigned char> next(static_cast<size_t>(nw) * nh * level.channels_);
        resample(level.pixels_.data(), level.width_, level.height_, next.data(), nw, nh, level.channels_,
                 STBIR_FILTER_BOX);
        level.pixels_.swap(next);
        level.width_ = nw;
        level.height_ = nh;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlign);
    return tex;
}

Image Image::grabFrameBuffer() {
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    // A viewport of zero width or height gives an empty image, which save and saveThumbnail then
    // refuse.
    if (vp[2] <= 0 || vp[3] <= 0) return Image();
    Image img(vp[2], vp[3], 3);
    GLint oldAlign = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &oldAlign);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // With pack alignment 1, GL writes rows of exactly width x 3 bytes, matching the buffer.
    glReadPixels(vp[0], vp[1], vp[2], vp[3], GL_RGB, GL_UNSIGNED_BYTE, img.pixels_.data());
    glPixelStorei(GL_PACK_ALIGNMENT, oldAlign);
    // OpenGL hands the bottom row first; files want the top row first.
    const size_t row = static_cast<size_t>(img.width_) * 3;
    for (int y = 0; y < img.height_ / 2; ++y)
        std::swap_ranges(img.pixels_.begin() + y * row, img.pixels_.begin() + (y + 1) * row,
                         img.pixels_.begin() + (img.height_ - 1 - y) * row);
    return img;
}

std::string fileExtension(const char* path) {
    if (!path) return std::string();
    const char* dot = std::strrchr(path, '.');
    // Only a dot with no slash after it starts an extension: "dir.v/file" gives "" and "Shot.PNG"
    // gives ".png".
    if (!dot || std::strpbrk(dot, "\\/")) return std::string();
    std::string ext(dot);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool Image::save(const char* path) const {
    if (empty() || !path) return false;
    const std::string ext = fileExtension(path);
    enum { JPG, PNG, BMP, TGA } kind;
    if (ext == ".jpg" || ext == ".jpeg")
        kind = JPG;
    else if (ext == ".png")
        kind = PNG;
    else if (ext == ".bmp")
        kind = BMP;
    else if (ext == ".tga")
        kind = TGA;
    else
        return false;

    FILE* f = os::openFile(path, "wb");
    if (!f) return false;
    int ok = 0;
    const int w = width_, h = height_, n = channels_;
    switch (kind) {
    case JPG:
        // 95 is the JPEG quality on stb's 1 to 100 scale.
        ok = stbi_write_jpg_to_func(writeToFile, f, w, h, n, pixels_.data(), 95);
        break;
    case PNG:
        ok = stbi_write_png_to_func(writeToFile, f, w, h, n, pixels_.data(), w * n);
        break;
    case BMP:
        ok = stbi_write_bmp_to_func(writeToFile, f, w, h, n, pixels_.data());
        break;
    case TGA:
        ok = stbi_write_tga_to_func(writeToFile, f, w, h, n, pixels_.data());
        break;
    }
    // The stream error is read before fclose; the result needs the encoder, the stream and the
    // close to all succeed.
    const bool written = !std::ferror(f);
    return (std::fclose(f) == 0) && ok && written;
}

Image Image::checkerboard() {
    Image img(64, 64, 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            unsigned char* p = img.pixel(x, y);
            // Squares are 8 pixels wide, and the parity of the square indices picks the colour:
            // (0..7, 0..7) is magenta, (8, 0) is black.
            const bool magenta = ((x / 8) + (y / 8)) % 2 == 0;
            p[0] = magenta ? 255 : 0;
            p[1] = 0;
            p[2] = magenta ? 255 : 0;
            p[3] = 255;
        }
    return img;
}

bool saveFrameBuffer(const char* path) { return Image::grabFrameBuffer().save(path); }

bool saveThumbnail(const char* path, int w, int h) {
    if (w < 1 || h < 1) return false;
    Image img = Image::grabFrameBuffer();
    if (img.empty()) return false;
    // scale leaves the image unchanged when w x h already equals the viewport size.
    img.scale(w, h);
    return img.save(path);
}
