#include "core/Os.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace os {

unsigned ticks() { return GetTickCount(); }
void sleepMs(unsigned ms) { Sleep(ms); }

FILE* openFile(const char* path, const char* mode) { return std::fopen(path, mode); }

std::vector<std::string> listFiles(const char* pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
}

namespace {
class SystemSink : public FatalSink {
  public:
    void messageBox(const char* caption, const char* text, BoxIcon icon) override {
        UINT flags = MB_OK | MB_TASKMODAL;
        flags |= icon == BoxIcon::Error  ? MB_ICONERROR
                 : icon == BoxIcon::Info ? MB_ICONINFORMATION
                                         : MB_ICONWARNING;
        MessageBoxA(nullptr, text, caption, flags);
    }
};
} // namespace

FatalSink& systemFatalSink() {
    static SystemSink sink;
    return sink;
}

void* loadLibrary(const char* path) { return reinterpret_cast<void*>(LoadLibraryA(path)); }
void* librarySymbol(void* lib, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), name));
}
void freeLibrary(void* lib) { FreeLibrary(static_cast<HMODULE>(lib)); }

namespace {

thread_local void** t_guard = nullptr; // __builtin_setjmp buffer of the innermost guarded call
thread_local DWORD t_code = 0;

std::string faultText(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
        return "Access Violation";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
        return "Illegal Instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        return "Division by Zero";
    case EXCEPTION_STACK_OVERFLOW:
        return "Stack Overflow";
    case 0xE06D7363:
        return "C++ Exception";
    default: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "Exception 0x%08lX", static_cast<unsigned long>(code));
        return buf;
    }
    }
}

#if defined(_M_IX86) || defined(__i386__)
// A frame-based handler (the 32-bit exception registration chain) is asked
// only after every handler inside the library declined the exception.
struct Registration {
    Registration* prev;
    void* handler;
};

[[noreturn]] void escape() { __builtin_longjmp(t_guard, 1); }

EXCEPTION_DISPOSITION __cdecl guardHandler(EXCEPTION_RECORD* record, void*, CONTEXT*, void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    if (record->ExceptionCode < 0xC0000000u && record->ExceptionCode != 0xE06D7363u)
        return ExceptionContinueSearch; // informational or warning: not ours
    t_code = record->ExceptionCode;
    escape();
}
#else
[[noreturn]] void escape() { __builtin_longjmp(t_guard, 1); }

LONG CALLBACK guardVectored(EXCEPTION_POINTERS* info) {
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if (!t_guard) return EXCEPTION_CONTINUE_SEARCH;
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        t_code = code;
        escape();
    default:
        return EXCEPTION_CONTINUE_SEARCH;
    }
}
#endif

} // namespace

bool guardedCall(void (*fn)(void*), void* context, std::string& what) {
#if defined(_M_IX86) || defined(__i386__)
    void* here[5];
    void** outer = t_guard;
    Registration reg;
    reg.handler = reinterpret_cast<void*>(guardHandler);
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(reg.prev));
    volatile bool ok = false;
    if (__builtin_setjmp(here) == 0) {
        t_guard = here;
        __asm__ __volatile__("movl %0, %%fs:0" : : "r"(&reg) : "memory");
        try {
            fn(context);
        } catch (...) {
            // An exception of our own passes through, the guard undone.
            __asm__ __volatile__("movl %0, %%fs:0" : : "r"(reg.prev) : "memory");
            t_guard = outer;
            throw;
        }
        ok = true;
    }
    // Back to the chain as it was: frames the fault abandoned are dropped.
    __asm__ __volatile__("movl %0, %%fs:0" : : "r"(reg.prev) : "memory");
    t_guard = outer;
    if (!ok) what = faultText(t_code);
    return ok;
#else
    // 64-bit Windows has no registration chain (unwinding goes by tables): a
    // vectored handler takes the faults of the innermost guarded call. C++
    // exceptions are left alone here, since a library may catch its own.
    static PVOID handler = AddVectoredExceptionHandler(1, guardVectored);
    (void)handler;
    void* here[5];
    void** outer = t_guard;
    volatile bool ok = false;
    if (__builtin_setjmp(here) == 0) {
        t_guard = here;
        try {
            fn(context);
        } catch (...) {
            t_guard = outer;
            throw;
        }
        ok = true;
    }
    t_guard = outer;
    if (!ok) what = faultText(t_code);
    return ok;
#endif
}

} // namespace os
