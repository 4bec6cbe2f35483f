#pragma once
// The engine's one image unit: decoding, scaling, converting, uploading with
// mipmaps, grabbing the frame buffer and saving by file extension, over stb.
// Pixels are kept 8 bits per channel, rows from the top of the picture down
// (the order of image files); upload and grab turn them for OpenGL, whose rows
// go bottom-up.
#include <string>
#include <vector>

class Image {
  public:
    Image() = default;

    // Decodes a file named with an engine path (backslashes work everywhere).
    // Keeps the file's channel count (1 grey, 2 grey+alpha, 3 RGB, 4 RGBA).
    // False, with the image left empty, when it cannot be read or decoded.
    bool load(const char* path);
    // Same from bytes in memory.
    bool loadFromMemory(const unsigned char* bytes, size_t size);

    // A blank image of the given size and channel count (pixels zero).
    Image(int width, int height, int channels);

    int width() const { return width_; }
    int height() const { return height_; }
    int channels() const { return channels_; }
    bool empty() const { return pixels_.empty(); }
    unsigned char* data() { return pixels_.data(); }
    const unsigned char* data() const { return pixels_.data(); }
    unsigned char* pixel(int x, int y) { return &pixels_[(static_cast<size_t>(y) * width_ + x) * channels_]; }
    const unsigned char* pixel(int x, int y) const {
        return &pixels_[(static_cast<size_t>(y) * width_ + x) * channels_];
    }

    // Bilinear scaling to w x h (both at least 1). No-op on an empty image.
    void scale(int w, int h);
    // To four channels: grey is spread to R, G and B; a missing alpha is 255.
    void convertToRGBA();
    // To one luminance byte per pixel (Rec. 601 weights); alpha is dropped.
    void convertToLuminance();

    // Uploads to a new GL_TEXTURE_2D with every mipmap level down to 1 x 1 and
    // returns its name (left bound). See Image.cpp for the sizes used.
    unsigned upload() const;

    // The current read buffer of the current context over the viewport, RGB.
    static Image grabFrameBuffer();

    // Saves by the extension of path: .jpg/.jpeg, .png, .bmp, .tga (any case).
    // False for another extension, an empty image, or a file that cannot be written.
    bool save(const char* path) const;

    // The substitute for an image that could not be loaded: a 64 x 64
    // magenta and black checkerboard of 8-pixel squares, RGBA.
    static Image checkerboard();

  private:
    int width_ = 0, height_ = 0, channels_ = 0;
    std::vector<unsigned char> pixels_;
};

// Screenshots: the current read buffer at the viewport size, saved whole or as
// a bilinear thumbnail of w x h. False when nothing could be read or saved.
bool saveFrameBuffer(const char* path);
bool saveThumbnail(const char* path, int w, int h);

// Lower-case extension of a path including the dot (".png"), or "" when none.
std::string fileExtension(const char* path);
