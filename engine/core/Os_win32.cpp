#include "core/Os.h"

#include <windows.h>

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
        flags |= icon == BoxIcon::Error ? MB_ICONERROR
                 : icon == BoxIcon::Info ? MB_ICONINFORMATION
                                         : MB_ICONWARNING;
        MessageBoxA(nullptr, text, caption, flags);
    }
    [[noreturn]] void exitProcess(int code) override { std::exit(code); }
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

} // namespace os
