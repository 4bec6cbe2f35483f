/*
 * Binds a C++ object to its window through a window property. createWindow passes the object as
 * the creation parameter, windowProc stores it at WM_NCCREATE, routes every later message to the
 * virtual handleMessage and detaches the object at WM_NCDESTROY. The two registration helpers give
 * new classes windowProc as their procedure and are serialised by one critical section, so that
 * two first registrations cannot race. registerSuperclass hands back the stock procedure that
 * defaultProc then calls.
 */
#include "toolbar/WindowObject.h"

namespace {
// Property name under which each window keeps its object pointer; windowProc finds the object by
// reading it with GetPropW.
const wchar_t kObjectProp[] = L"Zelt.WindowObject";

// One lock for the one-time class registrations of the module.
struct ClassLock {
    CRITICAL_SECTION cs;
    ClassLock() { InitializeCriticalSection(&cs); }
    ~ClassLock() { DeleteCriticalSection(&cs); }
};
// A static instance, so its critical section exists from module load to unload and the
// registrations need no setup call.
ClassLock classLock;

struct Locked {
    Locked() { EnterCriticalSection(&classLock.cs); }
    ~Locked() { LeaveCriticalSection(&classLock.cs); }
};
} // namespace

WindowObject::~WindowObject() {
    // Derived classes have destroyed their window already; this only detaches.
    if (hwnd_) RemovePropW(hwnd_, kObjectProp);
}

void WindowObject::destroyWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
}

WNDPROC WindowObject::registerSuperclass(HINSTANCE instance, const wchar_t* baseClass,
                                         const wchar_t* newClass) {
    Locked lock;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    // Already registered by this module: the copy's procedure is windowProc, so the stock one is
    // read again from the base class.
    if (GetClassInfoExW(instance, newClass, &wc)) {
        // Ours already; the stock procedure is that of the base class.
        WNDCLASSEXW base = {};
        base.cbSize = sizeof base;
        return GetClassInfoExW(nullptr, baseClass, &base) ? base.lpfnWndProc : nullptr;
    }
    // A null instance looks up the system's classes; the base's class info then serves as the
    // template for the copy.
    if (!GetClassInfoExW(nullptr, baseClass, &wc)) return nullptr;
    WNDPROC stock = wc.lpfnWndProc;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.lpszClassName = newClass;
    // The copy is registered for this instance only, not as a global class.
    wc.style &= ~CS_GLOBALCLASS;
    return RegisterClassExW(&wc) ? stock : nullptr;
}

bool WindowObject::registerOwnClass(HINSTANCE instance, const wchar_t* name, UINT style, HBRUSH background) {
    Locked lock;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    // Already registered: the existing class is kept and the given style and brush are ignored.
    if (GetClassInfoExW(instance, name, &wc)) return true;
    wc.style = style;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0;
}

HWND WindowObject::createWindow(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style,
                                int x, int y, int width, int height, HWND parent, UINT_PTR id,
                                HINSTANCE instance) {
    // this travels as lpCreateParams, where windowProc picks it up at WM_NCCREATE.
    return CreateWindowExW(exStyle, className, text, style, x, y, width, height, parent,
                           reinterpret_cast<HMENU>(id), instance, this);
}

LRESULT WindowObject::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return defaultProc(msg, wParam, lParam);
}

LRESULT WindowObject::defaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcW(baseProc_, hwnd_, msg, wParam, lParam);
}

LRESULT CALLBACK WindowObject::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<WindowObject*>(GetPropW(hwnd, kObjectProp));
    // At WM_NCCREATE the object comes from the create parameters; after that it is found through
    // the property.
    if (!self && msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        self = static_cast<WindowObject*>(cs->lpCreateParams);
        if (self) {
            self->hwnd_ = hwnd;
            SetPropW(hwnd, kObjectProp, self);
        }
    }
    // Messages that arrive before WM_NCCREATE find no property and go to DefWindowProcW.
    if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);

    LRESULT result = 0;
    try {
        result = self->handleMessage(msg, wParam, lParam);
    } catch (...) {
        // Nothing may leave a window procedure into the shell.
        result = 0;
    }
    // WM_NCDESTROY is the last message, so the property is removed and hwnd_ cleared after the
    // handler has run; destroyWindow and the destructor then do nothing.
    if (msg == WM_NCDESTROY) {
        RemovePropW(hwnd, kObjectProp);
        self->hwnd_ = nullptr;
    }
    return result;
}
