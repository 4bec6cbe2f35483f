// Glimmet: a two-channel segmented level meter for AIMP2. Two bars of fourteen
// blocks (ten green, four red-orange), channel labels, a dB scale between the
// bars, fast attack and a fall-back of three level units per frame. Each frame is
// drawn into an offscreen bitmap and copied to the host's device context at once.
#include "sdk/Guard.h"
#include "hosts/Aimp2.h"

#include <cmath>
#include <cstdint>
#include <cwchar>
#include <initializer_list>
#include <new>

namespace {

// Colours (COLORREF, 0x00BBGGRR).
const COLORREF kBackground = 0x001C1809;
const COLORREF kGreenLit = 0x007BDA26; // also the text and the indicator blocks
const COLORREF kGreenHalf = 0x00084F29;
const COLORREF kGreenOff = 0x00202F27;
const COLORREF kRedLit = 0x000057FF;
const COLORREF kRedHalf = 0x0003215D;
const COLORREF kRedOff = 0x001F2531;

const int kFullScale = 28; // level units: two per block, fourteen blocks

// Channel labels, Windows-1251 text ("left" and "right"); converted to wide text
// before drawing so that they show in Cyrillic whatever the system code page.
const char kLabelUpper[] = "\xCB\xC5\xC2\xDB\xC9";
const char kLabelLower[] = "\xCF\xD0\xC0\xC2\xDB\xC9";

// The author string is ours to choose; the typeface is the canvas default of the
// player's toolkit, which we take to be Tahoma (scalable, with Cyrillic glyphs).
const wchar_t kAuthor[] = L"The Zelt developers";
const wchar_t kName[] = L"AIMP Glimmet Plugin";
const wchar_t kInfo[] = L"No info";
const wchar_t kTypeface[] = L"Tahoma";

const IID kIIDUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The offscreen bitmap: a memory DC with a screen-compatible bitmap of the frame's size.
struct OffscreenBitmap {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ original = nullptr;
    int width = 0;
    int height = 0;

    bool create() {
        release();
        dc = CreateCompatibleDC(nullptr);
        return dc != nullptr;
    }

    // Gives the bitmap W x H pixels (a new bitmap only when the size changes).
    bool setSize(int w, int h) {
        if (!dc) return false;
        if (bitmap && w == width && h == height) return true;
        HDC screen = GetDC(nullptr);
        // From the screen DC: a memory DC would give a monochrome bitmap.
        HBITMAP next = CreateCompatibleBitmap(screen, w > 0 ? w : 1, h > 0 ? h : 1);
        ReleaseDC(nullptr, screen);
        if (!next) return false;
        HGDIOBJ previous = SelectObject(dc, next);
        if (!original) original = previous;
        if (bitmap) DeleteObject(bitmap);
        bitmap = next;
        width = w;
        height = h;
        return true;
    }

    void release() {
        if (dc) {
            if (original) SelectObject(dc, original);
            DeleteDC(dc);
        }
        if (bitmap) DeleteObject(bitmap);
        dc = nullptr;
        bitmap = nullptr;
        original = nullptr;
        width = height = 0;
    }
};

struct TGlimmetPlugin {
    IVisualPlugin iface; // first: the host's interface pointer is the object's address
    LONG refs;
    int32_t width;
    int32_t height;
    uint8_t upperLevel;
    uint8_t lowerLevel;
    OffscreenBitmap bitmap;
};

TGlimmetPlugin* self(IVisualPlugin* p) { return reinterpret_cast<TGlimmetPlugin*>(p); }

// Attack: the input times 0.28, rounded to the nearest integer (ties to even), keeps its
// low 8 bits; it replaces the level when greater.
void attack(uint8_t& level, int32_t input) {
    const long long rounded = std::llrint(static_cast<double>(input) * 0.28);
    const uint8_t value = static_cast<uint8_t>(rounded & 0xFF);
    if (value > level) level = value;
}

// Fall-back: three units per frame, never below 0.
void fallBack(uint8_t& level) { level = level > 2 ? static_cast<uint8_t>(level - 3) : 0; }

class Canvas {
  public:
    explicit Canvas(HDC dc) : dc_(dc) {}
    ~Canvas() {
        if (font_) {
            SelectObject(dc_, previousFont_);
            DeleteObject(font_);
        }
    }

    // Fills [left, right) x [top, bottom); an empty or inverted span draws nothing.
    void fill(int left, int top, int right, int bottom, COLORREF colour) {
        if (right <= left || bottom <= top) return;
        RECT r = {left, top, right, bottom};
        HBRUSH brush = CreateSolidBrush(colour);
        if (!brush) return;
        FillRect(dc_, &r, brush);
        DeleteObject(brush);
    }

    // Selects a font: height > 0 is a cell height, < 0 a character height, in pixels.
    void setFont(int height) {
        HFONT next =
            CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, kTypeface);
        if (!next) return;
        HGDIOBJ previous = SelectObject(dc_, next);
        if (font_) {
            DeleteObject(font_);
        } else {
            previousFont_ = previous;
        }
        font_ = next;
    }

    // Green text on the background colour, left/top at (x, y).
    void text(int x, int y, const wchar_t* s, int length) {
        SetTextColor(dc_, kGreenLit);
        SetBkColor(dc_, kBackground);
        SetBkMode(dc_, OPAQUE);
        SetTextAlign(dc_, TA_LEFT | TA_TOP | TA_NOUPDATECP);
        TextOutW(dc_, x, y, s, length);
    }

    int textWidth(const wchar_t* s, int length) {
        SIZE size = {0, 0};
        GetTextExtentPoint32W(dc_, s, length, &size);
        return size.cx;
    }

  private:
    HDC dc_;
    HFONT font_ = nullptr;
    HGDIOBJ previousFont_ = nullptr;
};

// One channel label with its right edge at `right`, measured in the selected font.
void drawChannelLabel(Canvas& canvas, const char* cp1251, int right, int top) {
    wchar_t wide[16] = {0};
    int length = MultiByteToWideChar(1251, 0, cp1251, -1, wide, 16);
    if (length <= 1) return;
    length -= 1; // without the terminator
    canvas.text(right - canvas.textWidth(wide, length), top, wide, length);
}

// Fourteen blocks of one bar at `top`.
void drawBar(Canvas& canvas, int x0, int top, int c, int d, int s, int h, int e, int level) {
    const int bottom = top + s;
    for (int k = 1; k <= 14; ++k) {
        const bool red = k > 10;
        COLORREF colour;
        if (level >= 2 * k) {
            colour = red ? kRedLit : kGreenLit;
        } else if (level == 2 * k - 1) {
            colour = red ? kRedHalf : kGreenHalf;
        } else {
            colour = red ? kRedOff : kGreenOff;
        }
        int left, right;
        if (k <= 10) {
            left = x0 + (k - 1) * (c + d);
            right = left + c;
        } else if (k == 11) {
            left = x0 + 10 * c + 10 * d + 1;
            right = x0 + 11 * c + 10 * d + h + 2;
        } else if (k == 14) {
            left = x0 + 13 * c + h + 14 * d;
            right = x0 + 14 * c + e + 15 * d - 1;
        } else {
            left = x0 + (k - 1) * c + h + k * d; // 12 and 13
            right = left + c;
        }
        canvas.fill(left, top, right, bottom, colour);
        if (k == 11) {
            canvas.fill(x0 + 10 * c + 11 * d + 1, top, x0 + 10 * c + 12 * d, bottom, kBackground);
            canvas.fill(x0 + 11 * c + 10 * d + 1, top, x0 + 11 * c + 11 * d, bottom, kBackground);
        } else {
            canvas.fill(left + d, top, left + 2 * d - 1, bottom, kBackground);
            if (k == 14)
                canvas.fill(x0 + 13 * c + h + 17 * d - 1, top, x0 + 13 * c + h + 18 * d - 2, bottom,
                            kBackground);
        }
    }
}

void render(TGlimmetPlugin* p, HDC target, const AIMP2VisualData* data) {
    OffscreenBitmap& bmp = p->bitmap;
    if (!bmp.dc) return; // no bitmap (before Initialize, after Finalize): nothing to draw

    const int32_t W = p->width > 0 ? p->width : 0;
    const int32_t H = p->height > 0 ? p->height : 0;
    if (!bmp.setSize(W, H)) return;

    attack(p->upperLevel, data ? data->upper : 0);
    attack(p->lowerLevel, data ? data->lower : 0);

    // Geometry; the player's toolkit keeps these as 16-bit quantities.
    const int16_t c = static_cast<int16_t>(W / 30);
    const int16_t d = static_cast<int16_t>(W / 88);
    const int16_t s = static_cast<int16_t>(H / 6);
    const int16_t h = static_cast<int16_t>(c / 2);
    const int16_t e = static_cast<int16_t>(2 * h);
    const int16_t x0 = static_cast<int16_t>(W - 16 * c - 15 * d);
    const int16_t y1 = static_cast<int16_t>(H / 4 - s / 2);
    const int16_t y2 = static_cast<int16_t>(H / 2 + H / 4 - s / 2);
    const int16_t ty = static_cast<int16_t>(H / 4 + y1 - 1);

    if (W > 0 && H > 0) {
        Canvas canvas(bmp.dc);
        canvas.fill(0, 0, W, H, kBackground);

        canvas.setFont(H / 4);
        drawChannelLabel(canvas, kLabelUpper, x0 - 2 * c, y1 - 1);
        drawChannelLabel(canvas, kLabelLower, x0 - 2 * c, y2 - 1);

        HDC screen = GetDC(nullptr);
        const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen) ReleaseDC(nullptr, screen);
        const int points = H > 100 ? 32 : 4;
        canvas.setFont(-MulDiv(points, dpi, 72));
        struct ScaleLabel {
            const wchar_t* text;
            int left;
        };
        const ScaleLabel scale[] = {
            {L"dB-", x0 / 2 + c},
            {L"20", x0 - c + 1},
            {L"12", x0 + 2 * c + 3 * d - 1},
            {L"10", x0 + 4 * c + 5 * d + 1},
            {L"6", x0 + 7 * c + 6 * d + 1},
            {L"0", x0 + 9 * c + 8 * d + 1},
            {L"+", x0 + 10 * c + 11 * d},
            {L"3", x0 + 12 * c + 12 * d - d / 2},
            {L"5", x0 + 14 * c + 13 * d},
        };
        for (const ScaleLabel& label : scale)
            canvas.text(label.left, ty, label.text, static_cast<int>(wcslen(label.text)));

        for (int top : {static_cast<int>(y1), static_cast<int>(y2)}) {
            canvas.fill(x0 - c - d, top, x0 - d, top + s, kGreenLit);
            canvas.fill(x0 - c, top, x0 - c + d - 1, top + s, kBackground);
        }

        drawBar(canvas, x0, y1, c, d, s, h, e, p->upperLevel);
        drawBar(canvas, x0, y2, c, d, s, h, e, p->lowerLevel);
    }

    fallBack(p->upperLevel);
    fallBack(p->lowerLevel);

    if (target && W > 0 && H > 0) BitBlt(target, 0, 0, bmp.width, bmp.height, bmp.dc, 0, 0, SRCCOPY);
}

// ---- IVisualPlugin ----------------------------------------------------------

ULONG AIMP2_CALL addRef(IVisualPlugin* p) { return static_cast<ULONG>(InterlockedIncrement(&self(p)->refs)); }

ULONG AIMP2_CALL release(IVisualPlugin* p) {
    return guarded<ULONG>(0, [&] {
        const LONG left = InterlockedDecrement(&self(p)->refs);
        if (left == 0) {
            self(p)->bitmap.release();
            delete self(p);
        }
        return static_cast<ULONG>(left);
    });
}

HRESULT AIMP2_CALL queryInterface(IVisualPlugin* p, const IID* iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!iid || !IsEqualIID(*iid, kIIDUnknown)) return E_NOINTERFACE;
    addRef(p);
    *out = p;
    return S_OK;
}

const wchar_t* AIMP2_CALL getAuthor(IVisualPlugin*) { return kAuthor; }
const wchar_t* AIMP2_CALL getName(IVisualPlugin*) { return kName; }
const wchar_t* AIMP2_CALL getInfo(IVisualPlugin*) { return kInfo; }
int AIMP2_CALL getFlags(IVisualPlugin*) { return 3; }

BOOL AIMP2_CALL initialize(IVisualPlugin* p) {
    return guarded<BOOL>(-1, [&] {
        self(p)->upperLevel = self(p)->lowerLevel = kFullScale;
        self(p)->bitmap.create();
        return -1;
    });
}

void AIMP2_CALL finalize(IVisualPlugin* p) {
    guardedVoid([&] { self(p)->bitmap.release(); });
}

void AIMP2_CALL click(IVisualPlugin*, int32_t, int32_t) {}

void AIMP2_CALL renderFrame(IVisualPlugin* p, HDC dc, const AIMP2VisualData* data) {
    guardedVoid([&] { render(self(p), dc, data); });
}

void AIMP2_CALL resize(IVisualPlugin* p, int32_t width, int32_t height) {
    self(p)->width = width;
    self(p)->height = height;
    self(p)->upperLevel = self(p)->lowerLevel = kFullScale;
}

const IVisualPluginVtbl kVtbl = {queryInterface, addRef,     release,  getAuthor, getName,     getInfo,
                                 getFlags,       initialize, finalize, click,     renderFrame, resize};

} // namespace

// Creates a plug-in object and stores a reference to it in *out, releasing what *out held.
extern "C" BOOL AIMP2_CALL AIMP_QueryVisual(IVisualPlugin** out) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (!out) return FALSE;
        TGlimmetPlugin* p = new (std::nothrow) TGlimmetPlugin();
        if (!p) return FALSE;
        p->iface.vtbl = &kVtbl;
        p->refs = 1;
        IVisualPlugin* previous = *out;
        *out = &p->iface;
        if (previous && previous->vtbl && previous->vtbl->Release) previous->vtbl->Release(previous);
        return TRUE;
    });
}
