#include "core/Os.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fnmatch.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace os {

unsigned ticks() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<unsigned>(ts.tv_sec * 1000u + ts.tv_nsec / 1000000);
}

void sleepMs(unsigned ms) { usleep(ms * 1000u); }

static std::string posixPath(const char* path) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

FILE* openFile(const char* path, const char* mode) { return std::fopen(posixPath(path).c_str(), mode); }

std::vector<std::string> listFiles(const char* pattern) {
    std::vector<std::string> names;
    std::string p = posixPath(pattern);
    std::string dir = ".", mask = p;
    size_t slash = p.rfind('/');
    if (slash != std::string::npos) {
        dir = p.substr(0, slash + 1);
        mask = p.substr(slash + 1);
    }
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        if (e->d_type == DT_DIR) continue;
        if (fnmatch(mask.c_str(), e->d_name, FNM_CASEFOLD) == 0) names.emplace_back(e->d_name);
    }
    closedir(d);
    return names;
}

namespace {
class SystemSink : public FatalSink {
  public:
    void messageBox(const char* caption, const char* text, BoxIcon) override {
        std::fprintf(stderr, "[%s] %s\n", caption, text);
    }
    [[noreturn]] void exitProcess(int code) override { std::exit(code); }
};
} // namespace

FatalSink& systemFatalSink() {
    static SystemSink sink;
    return sink;
}

void* loadLibrary(const char* path) { return dlopen(posixPath(path).c_str(), RTLD_NOW | RTLD_LOCAL); }
void* librarySymbol(void* lib, const char* name) { return dlsym(lib, name); }
void freeLibrary(void* lib) { dlclose(lib); }

} // namespace os
