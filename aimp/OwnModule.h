#pragma once
// The instance handle of the plug-in library this code is linked into; used when
// a host leaves the header's module handle empty.
#include <windows.h>

inline HMODULE ownModule() {
    static const char marker = 0;
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       &marker, &module);
    return module;
}
