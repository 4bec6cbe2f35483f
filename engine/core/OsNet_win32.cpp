// The socket half of the OS seam on Windows: Windows Sockets 1.1 (wsock32).
#include "core/Os.h"

#include <windows.h>
#include <winsock.h>

namespace os {

namespace {
// Socket values cross this cast both ways; INVALID_SOCKET is mapped to NO_SOCKET when a socket is
// created or accepted.
SOCKET raw(Socket s) { return static_cast<SOCKET>(s); }
// Must run right after the failed recv or send, before another Winsock call can replace the
// thread's last error.
bool wouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }
} // namespace

bool netStart() {
    WSADATA data;
    // Requests Winsock 1.1; other socket calls fail until this succeeds, and WSACleanup in netStop
    // undoes it.
    return WSAStartup(MAKEWORD(1, 1), &data) == 0;
}

void netStop() { WSACleanup(); }

// The code comes straight from Winsock's per-thread last error, where the POSIX build keeps its
// own thread-local copy.
int netError() { return WSAGetLastError(); }

Socket sockCreate() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    return s == INVALID_SOCKET ? NO_SOCKET : static_cast<Socket>(s);
}

bool sockBind(Socket s, int port, bool loopbackOnly) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY);
    address.sin_port = htons(static_cast<u_short>(port));
    return bind(raw(s), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool sockListen(Socket s, int backlog) { return listen(raw(s), backlog) == 0; }

int sockPort(Socket s) {
    sockaddr_in address = {};
    int size = sizeof address;
    if (getsockname(raw(s), reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    return ntohs(address.sin_port);
}

std::string sockAddress(Socket s) {
    sockaddr_in address = {};
    int size = sizeof address;
    if (getsockname(raw(s), reinterpret_cast<sockaddr*>(&address), &size) != 0) return std::string();
    return inet_ntoa(address.sin_addr);
}

bool sockSetNonBlocking(Socket s) {
    u_long on = 1;
    return ioctlsocket(raw(s), FIONBIO, &on) == 0;
}

int sockReadable(Socket s) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(raw(s), &set);
    timeval zero = {0, 0};
    // Winsock ignores the first argument; with a zero timeout select returns at once, 1 when data
    // is waiting or, on a listener, a connection is pending.
    int n = select(0, &set, nullptr, nullptr, &zero);
    if (n == SOCKET_ERROR) return -1;
    return n > 0 ? 1 : 0;
}

Socket sockAccept(Socket listener, std::string& peerAddress) {
    sockaddr_in address = {};
    int size = sizeof address;
    SOCKET s = accept(raw(listener), reinterpret_cast<sockaddr*>(&address), &size);
    if (s == INVALID_SOCKET) return NO_SOCKET;
    peerAddress = inet_ntoa(address.sin_addr);
    return static_cast<Socket>(s);
}

long sockRecv(Socket s, char* buffer, long size) {
    int n = recv(raw(s), buffer, static_cast<int>(size), 0);
    // A 0 return means the peer closed the connection; SOCKET_ERROR is split into IO_WOULD_BLOCK
    // and IO_ERROR.
    if (n == SOCKET_ERROR) return wouldBlock() ? IO_WOULD_BLOCK : IO_ERROR;
    return n;
}

long sockSend(Socket s, const char* data, long size) {
    // No flag is passed: Windows raises no signal when sending to a closed peer.
    int n = send(raw(s), data, static_cast<int>(size), 0);
    if (n == SOCKET_ERROR) return wouldBlock() ? IO_WOULD_BLOCK : IO_ERROR;
    return n;
}

void sockClose(Socket s) {
    if (s != NO_SOCKET) closesocket(raw(s));
}

// RtlGenRandom (exported by advapi32 as SystemFunction036), looked up at run
// time so that nothing more has to be linked.
bool randomBytes(void* buffer, size_t size) {
    typedef BOOLEAN(WINAPI * GenRandom)(PVOID, ULONG);
    // The library is loaded and freed on every call, so it stays loaded only while bytes are being
    // generated.
    HMODULE lib = LoadLibraryA("advapi32.dll");
    if (!lib) return false;
    GenRandom gen =
        reinterpret_cast<GenRandom>(reinterpret_cast<void*>(GetProcAddress(lib, "SystemFunction036")));
    // gen is null when the export is missing; its BOOLEAN result is nonzero on success.
    bool ok = gen && gen(buffer, static_cast<ULONG>(size));
    FreeLibrary(lib);
    return ok;
}

} // namespace os
