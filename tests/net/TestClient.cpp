/*
 * Implements the header's loopback client over BSD sockets or Winsock: the constructor connects
 * once, send writes until everything is out or a call fails, and receive and closedByServer wait
 * with select before each read. Both readers share gone_, so once a read returns 0 or fails,
 * neither reads again.
 */
#include "tests/net/TestClient.h"

#ifdef _WIN32
#include <windows.h>
#include <winsock.h>
typedef int socklen_t;
#define CLOSE_SOCKET closesocket
#define SHUT_WR 1
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#define CLOSE_SOCKET close
#endif

namespace {
#ifdef _WIN32
struct Winsock {
    Winsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(1, 1), &data);
    }
    ~Winsock() { WSACleanup(); }
};
#endif

// Waits up to waitMs for the socket to become readable.
bool readable(long long s, int waitMs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(static_cast<unsigned>(s), &set);
    // The wait is split into seconds and microseconds: 1500 ms becomes {1, 500000}.
    timeval t = {waitMs / 1000, (waitMs % 1000) * 1000};
    return select(static_cast<int>(s) + 1, &set, nullptr, nullptr, &t) > 0;
}
} // namespace

TestClient::TestClient(int port) {
#ifdef _WIN32
    // As a function-local static, it runs WSAStartup once, before the first socket, and WSACleanup
    // at program exit.
    static Winsock winsock;
#endif
    socket_ = static_cast<long long>(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7F000001);
    address.sin_port = htons(static_cast<unsigned short>(port));
    connected_ =
        ::connect(static_cast<int>(socket_), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

TestClient::~TestClient() { CLOSE_SOCKET(static_cast<int>(socket_)); }

void TestClient::send(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        int n = ::send(static_cast<int>(socket_), bytes.data() + at, static_cast<int>(bytes.size() - at), 0);
        // On an error or a zero return it stops quietly, leaving the rest of the bytes unsent.
        if (n <= 0) return;
        at += static_cast<size_t>(n);
    }
}

std::string TestClient::receive(int waitMs) {
    std::string out;
    char buffer[4096];
    // After the first chunk it waits only 50 ms for more, so reading ends once the server pauses
    // that long.
    while (!gone_ && readable(socket_, out.empty() ? waitMs : 50)) {
        int n = ::recv(static_cast<int>(socket_), buffer, sizeof buffer, 0);
        if (n <= 0) {
            gone_ = true;
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

bool TestClient::closedByServer(int waitMs) {
    if (!gone_ && readable(socket_, waitMs)) {
        char buffer[4096];
        int n = ::recv(static_cast<int>(socket_), buffer, sizeof buffer, 0);
        if (n <= 0) gone_ = true;
    }
    return gone_;
}

void TestClient::shutdownSend() { ::shutdown(static_cast<int>(socket_), SHUT_WR); }

void TestClient::reset() {
    // Linger on with a zero timeout makes the close send a reset instead of an orderly shutdown.
    linger l = {1, 0};
    setsockopt(static_cast<int>(socket_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
    CLOSE_SOCKET(static_cast<int>(socket_));
    socket_ = -1;
    gone_ = true;
}
