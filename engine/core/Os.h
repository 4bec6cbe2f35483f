#pragma once
// The thin seam between the engine and the operating system. Everything the
// portable units need from the OS goes through here; Os_win32.cpp and
// Os_posix.cpp are the two halves.
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace os {

unsigned ticks(); // milliseconds since an arbitrary start
void sleepMs(unsigned ms);

// Opens a file named with engine paths. Engine paths keep their backslashes;
// the POSIX half turns them into slashes.
FILE* openFile(const char* path, const char* mode);

// Names (not paths) of the files matching a pattern such as "dll\*.dll".
std::vector<std::string> listFiles(const char* pattern);

// Message box with caption, warning icon and OK button, owned by no window.
enum class BoxIcon { Warning, Error, Info };

// Where a fatal error's message box goes. Tests install their own sink to
// observe fatal errors without a box waiting for a user.
class FatalSink {
  public:
    virtual ~FatalSink() = default;
    virtual void messageBox(const char* caption, const char* text, BoxIcon icon) = 0;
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

// TCP sockets for the embedded server (Windows Sockets 1.1 on Windows). Every
// socket that the server uses is non-blocking; none of these calls waits.
typedef long long Socket;
const Socket NO_SOCKET = -1;
enum { IO_WOULD_BLOCK = -1, IO_ERROR = -2 };

bool netStart(); // starts the socket library (version 1.1); false on failure
void netStop();  // stops it again (once per successful netStart)
int netError();  // the last socket error code of this thread
// A TCP stream socket, NO_SOCKET on failure.
Socket sockCreate();
// Binds to the port on all local addresses (0: a free port of the system's choice).
bool sockBind(Socket s, int port, bool loopbackOnly = false);
bool sockListen(Socket s, int backlog);
// The local port the socket is bound to, 0 when unknown.
int sockPort(Socket s);
// The local address the socket is bound to, dotted ("0.0.0.0" for all).
std::string sockAddress(Socket s);
bool sockSetNonBlocking(Socket s);
// A zero-timeout readiness test: 1 readable (or a pending connection), 0 not, -1 error.
int sockReadable(Socket s);
// Accepts one pending connection; its peer's IPv4 address in dotted form.
Socket sockAccept(Socket listener, std::string& peerAddress);
// Bytes received (0: the peer closed), or IO_WOULD_BLOCK / IO_ERROR.
long sockRecv(Socket s, char* buffer, long size);
// Bytes sent, or IO_WOULD_BLOCK / IO_ERROR.
long sockSend(Socket s, const char* data, long size);
void sockClose(Socket s);
// Fills the buffer with random bytes from the system's secure generator
// (RtlGenRandom on Windows, /dev/urandom elsewhere); false when it cannot.
bool randomBytes(void* buffer, size_t size);

} // namespace os
