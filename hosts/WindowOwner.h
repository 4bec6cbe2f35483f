#pragma once
// The object behind a window, found from the window's handle: the window is
// created with the object as its creation parameter (the last argument of
// CreateWindowEx), and its window procedure asks windowOwner for every
// message. At WM_NCCREATE the pointer is kept in the window's user data, where
// every later message finds it; after WM_NCDESTROY it is gone. A message that
// comes before WM_NCCREATE has no owner (null). toolbar/WindowObject does the
// same with a window property; this serves the engine's render window and the
// stand-in players' windows.
#include <windows.h>

template <typename T> T* windowOwner(HWND window, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // lpCreateParams is the first member of CREATESTRUCTA and CREATESTRUCTW alike.
        void* owner = reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    }
    T* owner = reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return owner;
}
