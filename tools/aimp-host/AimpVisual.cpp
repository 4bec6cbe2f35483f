// The visual plug-in: loaded into a window of its own, rendered at the frame rate
// with fixed levels or a WAV file's peaks, and captured or saved as a picture.
#include "tools/aimp-host/AimpHostInternal.h"

#include "tools/wav/Wav.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_FOPEN_WIDE
#include <stb_image_write.h>

using namespace aimphost;

// Replaces any loaded visual. If loading fails, the module is freed and the host's visual fields
// are left as they were. Null name, author or info strings are logged as empty.
bool AimpHost::loadVisual(const std::string& path, std::string& error) {
    if (visual_) unloadVisual();
    HMODULE module = LoadLibraryW(aimpHostWide(path).c_str());
    if (!module) {
        error = "cannot load " + path;
        return false;
    }
    auto query = reinterpret_cast<AIMP2QueryVisualProc>(
        reinterpret_cast<void*>(GetProcAddress(module, "AIMP_QueryVisual")));
    IVisualPlugin* plugin = nullptr;
    // Rejects a module with no export, a query that returns false, or one that returns no object.
    if (!query || !query(&plugin) || !plugin) {
        FreeLibrary(module);
        error = path + " is not an AIMP2 visual plug-in (no AIMP_QueryVisual or no object)";
        return false;
    }
    visualModule_ = module;
    visual_ = plugin;
    const wchar_t* name = plugin->vtbl->GetName(plugin);
    const wchar_t* author = plugin->vtbl->GetAuthor(plugin);
    const wchar_t* info = plugin->vtbl->GetInfo(plugin);
    note("Visual \"" + aimpHostUtf8(name ? name : L"") + "\" by \"" + aimpHostUtf8(author ? author : L"") +
         "\" info \"" + aimpHostUtf8(info ? info : L"") + "\"" +
         format(" flags %d", plugin->vtbl->GetFlags(plugin)));

    // Converts the wanted client size into a window size, so the plug-in draws into exactly
    // visualWidth_ by visualHeight_.
    RECT r = {0, 0, visualWidth_, visualHeight_};
    AdjustWindowRectEx(&r, WS_POPUP, FALSE, WS_EX_TOOLWINDOW);
    visualWnd_ =
        CreateWindowExW(WS_EX_TOOLWINDOW, kVisualClass, L"Visual", WS_POPUP, 400, 40, r.right - r.left,
                        r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(visualWnd_, SW_SHOWNOACTIVATE);
    // Lets the new window show before Initialize runs.
    pump(0);
    note(format("Initialize -> %d", plugin->vtbl->Initialize(plugin)));
    plugin->vtbl->Resize(plugin, visualWidth_, visualHeight_);
    // Restarts WAV input from the first sample.
    frame_ = 0;
    return true;
}

// Before loading, only stores the size for loadVisual. Afterwards, it resizes the window and tells
// the plug-in.
void AimpHost::setVisualSize(int width, int height) {
    visualWidth_ = width;
    visualHeight_ = height;
    if (visualWnd_) {
        SetWindowPos(visualWnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        pump(0);
    }
    if (visual_) visual_->vtbl->Resize(visual_, width, height);
}

void AimpHost::renderFrame(int lower, int upper) {
    if (!visual_ || !visualWnd_) return;
    AIMP2VisualData data = {lower, upper};
    HDC dc = GetDC(visualWnd_);
    visual_->vtbl->Render(visual_, dc, &data);
    // Commits batched GDI drawing before the DC is released, so a later capture sees the frame.
    GdiFlush();
    ReleaseDC(visualWnd_, dc);
}

// wav_ is replaced only on success. A file with no frames or no sample rate is refused, because
// visualInput divides and takes the remainder by both.
bool AimpHost::setWav(const std::string& path, std::string& error) {
    auto audio = std::make_shared<WavAudio>();
    if (!readWavFile(path, *audio, error)) return false;
    if (audio->frames() == 0 || audio->sampleRate <= 0) {
        error = path + ": no samples";
        return false;
    }
    wav_ = audio;
    return true;
}

// The level of one channel (0 left, 1 right) in one frame: the peak of the samples
// that the frame covers, 100 at full scale. Without a WAV, the fixed levels.
int AimpHost::visualInput(size_t frame, int channel) const {
    // With fixed levels, channel 0 gives upper_ and channel 1 gives lower_, so renderFrames passes
    // lower_ and upper_ through unchanged.
    if (!wav_) return channel == 0 ? upper_ : lower_;
    const size_t frames = wav_->frames();
    // Example: 44100 Hz at 25 fps gives 1764 samples per frame, so frame 3 starts at sample 5292.
    // The remainder loops the file, and index*2+channel reads interleaved stereo.
    const size_t perFrame = std::max<size_t>(1, static_cast<size_t>(wav_->sampleRate / fps_));
    const size_t first = (frame * perFrame) % frames;
    int peak = 0;
    for (size_t i = 0; i < perFrame; ++i) {
        const int v = std::abs(static_cast<int>(wav_->samples[((first + i) % frames) * 2 + channel]));
        peak = std::max(peak, v);
    }
    // Scales the peak to 0–100: 16384 gives 50, and 32768 (from -32768) gives 100.
    return peak * 100 / 32768;
}

void AimpHost::renderFrames(int count) {
    // Each frame is timed from start, not from the previous frame, so lateness does not build up.
    // At 25 fps, frame i waits until start+40(i+1). Integer division makes 30 fps a 33 ms period.
    const DWORD period = static_cast<DWORD>(1000 / fps_);
    const DWORD start = GetTickCount();
    for (int i = 0; i < count; ++i) {
        // The upper bar (offset 4) shows the left channel, the lower bar (offset 0) the right.
        renderFrame(visualInput(frame_, 1), visualInput(frame_, 0));
        ++frame_;
        const LONG wait = static_cast<LONG>(start + period * static_cast<DWORD>(i + 1) - GetTickCount());
        pump(wait > 0 ? wait : 0);
    }
}

// Copies the window's client area into a top-down 32-bit DIB. Without a window or with an empty
// area, it returns no pixels and 0 by 0. If the DIB cannot be made, the sizes stay set but the
// pixels are empty.
std::vector<uint32_t> AimpHost::capture(int& width, int& height) {
    width = height = 0;
    std::vector<uint32_t> pixels;
    if (!visualWnd_) return pixels;
    RECT r;
    GetClientRect(visualWnd_, &r);
    width = r.right;
    height = r.bottom;
    if (width <= 0 || height <= 0) return pixels;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height; // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC wdc = GetDC(visualWnd_);
    HDC mem = CreateCompatibleDC(wdc);
    HBITMAP dib = CreateDIBSection(wdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (mem && dib && bits) {
        HGDIOBJ old = SelectObject(mem, dib);
        BitBlt(mem, 0, 0, width, height, wdc, 0, 0, SRCCOPY);
        GdiFlush();
        const uint32_t* src = static_cast<const uint32_t*>(bits);
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint32_t p = src[i]; // 0x00RRGGBB in a DIB
            // Swaps red and blue: the DIB's 0x00112233 becomes COLORREF 0x00332211.
            pixels[i] = ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
        }
        SelectObject(mem, old);
    }
    if (dib) DeleteObject(dib);
    if (mem) DeleteDC(mem);
    ReleaseDC(visualWnd_, wdc);
    return pixels;
}

bool AimpHost::saveImage(const std::string& path, std::string& error) {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels = capture(w, h);
    if (pixels.empty()) {
        error = "no visual window to save";
        return false;
    }
    // The COLORREF low byte is red, so the bytes come out in R, G, B order with a stride of w*3.
    std::vector<unsigned char> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgb[i * 3] = static_cast<unsigned char>(pixels[i] & 0xFF);
        rgb[i * 3 + 1] = static_cast<unsigned char>((pixels[i] >> 8) & 0xFF);
        rgb[i * 3 + 2] = static_cast<unsigned char>((pixels[i] >> 16) & 0xFF);
    }
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // Compares the extension in lower case, so "Out.PNG" is saved as PNG; any other name is saved
    // as BMP.
    const bool png = lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".png") == 0;
    const int ok = png ? stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3)
                       : stbi_write_bmp(path.c_str(), w, h, 3, rgb.data());
    if (!ok) {
        error = "cannot write " + path;
        return false;
    }
    note(format("Saved %dx%d ", w, h) + path);
    return true;
}

// Finalize and Release run before the window is destroyed and before FreeLibrary unloads the
// plug-in's code. Each step is skipped when already done, so repeated calls do nothing more.
void AimpHost::unloadVisual() {
    if (visual_) {
        visual_->vtbl->Finalize(visual_);
        visual_->vtbl->Release(visual_);
        visual_ = nullptr;
    }
    if (visualWnd_) {
        DestroyWindow(visualWnd_);
        visualWnd_ = nullptr;
    }
    if (visualModule_) {
        FreeLibrary(visualModule_);
        visualModule_ = nullptr;
    }
}
