#pragma once
#include <windows.h>

// A C++ object behind one window. The object is attached at WM_NCCREATE (it is
// passed as the creation parameter) and every message goes to handleMessage;
// what a handler does not take goes to defaultProc: DefWindowProcW for our own
// classes, the stock control's procedure for a superclass. The owner keeps the
// object alive at least until the window is destroyed; derived destructors call
// destroyWindow() first, while the whole object still exists.
class WindowObject {
  public:
    WindowObject() = default;
    WindowObject(const WindowObject&) = delete;
    WindowObject& operator=(const WindowObject&) = delete;
    virtual ~WindowObject();

    HWND hwnd() const { return hwnd_; }
    void destroyWindow();

    // Registers a superclass of a stock control class once: the copy takes our
    // procedure and name; returns the stock procedure (null on failure).
    static WNDPROC registerSuperclass(HINSTANCE instance, const wchar_t* baseClass, const wchar_t* newClass);
    // Registers an own class once, with our procedure.
    static bool registerOwnClass(HINSTANCE instance, const wchar_t* name, UINT style, HBRUSH background);

  protected:
    HWND createWindow(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style, int x, int y,
                      int width, int height, HWND parent, UINT_PTR id, HINSTANCE instance);
    virtual LRESULT handleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT defaultProc(UINT msg, WPARAM wParam, LPARAM lParam);

    WNDPROC baseProc_ = DefWindowProcW; // stock procedure of a superclass

  private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    HWND hwnd_ = nullptr;
};
