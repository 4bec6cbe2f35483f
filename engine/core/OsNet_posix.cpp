// The socket half of the OS seam on POSIX systems (the native build, where the
// server's logic is tested over real loopback sockets).
#include "core/Os.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace os {

namespace {
// Last failing errno of this thread, read back by netError; each thread keeps its own copy, so one
// thread's failure never overwrites another's.
thread_local int t_error = 0;
int fd(Socket s) { return static_cast<int>(s); }
// Records errno and sorts it: EAGAIN or EWOULDBLOCK (nothing ready on a non-blocking socket)
// become IO_WOULD_BLOCK, anything else IO_ERROR.
long failure() {
    t_error = errno;
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? IO_WOULD_BLOCK : IO_ERROR;
}
} // namespace

// POSIX sockets need no start-up or clean-up, so these keep the calls the Windows build needs
// without doing anything.
bool netStart() { return true; }
void netStop() {}
int netError() { return t_error; }

Socket sockCreate() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) {
        t_error = errno;
        return NO_SOCKET;
    }
    // A test that starts servers one after another rebinds a port still in TIME_WAIT.
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    return s;
}

bool sockBind(Socket s, int port, bool loopbackOnly) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    // Address and port go in network byte order; the loopback address limits a listener to
    // connections from this machine.
    address.sin_addr.s_addr = htonl(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd(s), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
    t_error = errno;
    return false;
}

bool sockListen(Socket s, int backlog) {
    if (listen(fd(s), backlog) == 0) return true;
    t_error = errno;
    return false;
}

// Port 0 given to sockBind lets the system choose a port; reading the bound address back yields
// the chosen one, and 0 if getsockname fails.
int sockPort(Socket s) {
    sockaddr_in address = {};
    socklen_t size = sizeof address;
    if (getsockname(fd(s), reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    return ntohs(address.sin_port);
}

std::string sockAddress(Socket s) {
    sockaddr_in address = {};
    socklen_t size = sizeof address;
    if (getsockname(fd(s), reinterpret_cast<sockaddr*>(&address), &size) != 0) return std::string();
    return inet_ntoa(address.sin_addr);
}

bool sockSetNonBlocking(Socket s) {
    int flags = fcntl(fd(s), F_GETFL, 0);
    return flags >= 0 && fcntl(fd(s), F_SETFL, flags | O_NONBLOCK) == 0;
}

// poll rather than select: a descriptor number above FD_SETSIZE stays safe.
int sockReadable(Socket s) {
    pollfd p = {fd(s), POLLIN, 0};
    int n = ::poll(&p, 1, 0);
    if (n < 0) {
        t_error = errno;
        return -1;
    }
    // With a zero timeout poll returns at once; n is also 1 when only POLLERR or POLLHUP is set,
    // so a hung-up socket counts as readable and the following recv reports the end or the error.
    // On a listener, readable means a connection is waiting.
    return n > 0 ? 1 : 0;
}

Socket sockAccept(Socket listener, std::string& peerAddress) {
    sockaddr_in address = {};
    socklen_t size = sizeof address;
    int s = accept(fd(listener), reinterpret_cast<sockaddr*>(&address), &size);
    if (s < 0) {
        t_error = errno;
        return NO_SOCKET;
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    // peerAddress is written only after a successful accept, so on failure it keeps what the
    // caller had.
    peerAddress = text;
    return s;
}

long sockRecv(Socket s, char* buffer, long size) {
    ssize_t n = recv(fd(s), buffer, static_cast<size_t>(size), 0);
    // A 0 from recv means the peer closed the connection and is passed on as 0, distinct from the
    // negative codes failure() returns.
    return n < 0 ? failure() : static_cast<long>(n);
}

long sockSend(Socket s, const char* data, long size) {
    // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE, whose default action ends
    // the process; the call fails with EPIPE instead and returns IO_ERROR.
    ssize_t n = send(fd(s), data, static_cast<size_t>(size), MSG_NOSIGNAL);
    return n < 0 ? failure() : static_cast<long>(n);
}

void sockClose(Socket s) {
    if (s != NO_SOCKET) close(fd(s));
}

bool randomBytes(void* buffer, size_t size) {
    // O_CLOEXEC keeps the descriptor out of any child process started by exec.
    int f = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (f < 0) return false;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t got = 0;
    // read may return fewer bytes than asked or fail with EINTR, so it loops; end of file or
    // another error stops it, and only a fully filled buffer counts as success (size 0 succeeds
    // once the file opens).
    while (got < size) {
        ssize_t n = read(f, out + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(f);
    return got == size;
}

} // namespace os
