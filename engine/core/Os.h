#pragma once
// The thin seam between the engine and the operating system. Everything the
// portable units need from the OS goes through here; Os_win32.cpp and
// Os_posix.cpp are the two halves.
#include <cstdio>
#include <string>
#include <vector>

namespace os {

unsigned ticks();          // milliseconds since an arbitrary start
void sleepMs(unsigned ms);

// Opens a file named with engine paths. Engine paths keep their backslashes;
// the POSIX half turns them into slashes.
FILE* openFile(const char* path, const char* mode);

// Names (not paths) of the files matching a pattern such as "dll\*.dll".
std::vector<std::string> listFiles(const char* pattern);

// Message box with caption, warning icon and OK button, owned by no window.
enum class BoxIcon { Warning, Error, Info };

// What a fatal error does once it is logged: show the box and end the process.
// Tests install their own sink to observe fatal errors without dying.
class FatalSink {
  public:
    virtual ~FatalSink() = default;
    virtual void messageBox(const char* caption, const char* text, BoxIcon icon) = 0;
    [[noreturn]] virtual void exitProcess(int code) = 0;
};

FatalSink& fatalSink();
// Installs a replacement sink; returns the previous one. Pass nullptr to restore the real one.
FatalSink* setFatalSink(FatalSink* sink);

// Dynamic libraries (engine modules).
void* loadLibrary(const char* path);
void* librarySymbol(void* lib, const char* name);
void freeLibrary(void* lib);

// Runs fn(context) and catches a processor fault inside it (access violation,
// illegal instruction, division by zero; on Windows any structured exception
// of error severity, which includes the C++ exceptions of other compilers'
// libraries). False after a fault, with its description in what. Used around
// every call into a module library, so that a faulty library ends in an error
// text instead of taking the player down with it. Frames between the fault and
// this call are abandoned without their destructors.
bool guardedCall(void (*fn)(void*), void* context, std::string& what);

} // namespace os
