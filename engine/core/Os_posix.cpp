/*
 * Supplies the POSIX side of the OS seam: a monotonic millisecond clock, sleeping, file access and
 * listing with backslashes turned into slashes, dynamic libraries through dlopen, and a fatal sink
 * that prints to stderr. guardedCall runs a callback with handlers for SIGSEGV, SIGBUS, SIGILL and
 * SIGFPE installed; a fault jumps back into the call through a thread-local jump buffer, and the
 * previous handlers and buffer are put back on every way out.
 */
#include "core/Os.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fnmatch.h>
#include <time.h>
#include <unistd.h>

#include <csetjmp>
#include <csignal>
#include <cstdlib>

namespace os {

unsigned ticks() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // CLOCK_MONOTONIC ignores changes to the wall clock; the cast keeps only the low bits of the
    // millisecond count, so the value wraps around.
    return static_cast<unsigned>(ts.tv_sec * 1000u + ts.tv_nsec / 1000000);
}

void sleepMs(unsigned ms) { usleep(ms * 1000u); }

// Lets callers pass paths written with backslashes: "data\a.cfg" opens "data/a.cfg".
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
        // FNM_CASEFOLD makes the mask match regardless of letter case.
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
};
} // namespace

FatalSink& systemFatalSink() {
    static SystemSink sink;
    return sink;
}

void* loadLibrary(const char* path) { return dlopen(posixPath(path).c_str(), RTLD_NOW | RTLD_LOCAL); }
void* librarySymbol(void* lib, const char* name) { return dlsym(lib, name); }
void freeLibrary(void* lib) { dlclose(lib); }

namespace {
thread_local sigjmp_buf* t_guard = nullptr;
thread_local volatile sig_atomic_t t_signal = 0;

void onFault(int sig) {
    t_signal = sig;
    // Leaves the faulting code through the buffer of this thread's innermost guardedCall, resuming
    // at its sigsetjmp with the value 1.
    siglongjmp(*t_guard, 1);
}
} // namespace

bool guardedCall(void (*fn)(void*), void* context, std::string& what) {
    static const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
    struct sigaction fault = {}, old[4];
    fault.sa_handler = onFault;
    sigemptyset(&fault.sa_mask);
    // SA_NODEFER leaves the signal unblocked while the handler runs, and sigsetjmp with a saved
    // mask restores the mask on the jump, so a later fault is caught again.
    fault.sa_flags = SA_NODEFER;
    sigjmp_buf here;
    // The enclosing guardedCall's buffer, if any; restoring it lets an outer guard keep working
    // after an inner one returns.
    sigjmp_buf* outer = t_guard;
    for (int i = 0; i < 4; ++i)
        sigaction(kSignals[i], &fault, &old[i]);
    bool ok;
    auto restore = [&] {
        t_guard = outer;
        for (int i = 0; i < 4; ++i)
            sigaction(kSignals[i], &old[i], nullptr);
    };
    if (sigsetjmp(here, 1) == 0) {
        t_guard = &here;
        try {
            fn(context);
        } catch (...) {
            restore(); // an exception of our own passes through, the guard undone
            throw;
        }
        ok = true;
    } else {
        ok = false;
    }
    restore();
    if (!ok) {
        // SIGSEGV and SIGBUS both come from a bad memory access and share one text.
        switch (t_signal) {
        case SIGSEGV:
        case SIGBUS:
            what = "Access Violation";
            break;
        case SIGILL:
            what = "Illegal Instruction";
            break;
        case SIGFPE:
            what = "Arithmetic Fault";
            break;
        default:
            what = "Fault";
            break;
        }
    }
    return ok;
}

} // namespace os
