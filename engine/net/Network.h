#pragma once
// The embedded server: one TCP port speaking two small protocols, chosen by
// the first line a client sends. A first line "GET <path> ..." is an HTTP/1.0
// request for a file under the web root, whose text pages may carry script
// lines ("### " + script) replaced by their values; a first line beginning
// with "Zelt" opens a telnet console where every line is a script and every
// value and every log line comes back followed by CR LF.
//
// CNetwork owns the listening socket and the connections; the frame loop polls
// it once per frame on the engine's thread, and no call ever waits: the
// readiness tests have a zero timeout and every socket is non-blocking.
//
// Bounds that keep a hostile or broken peer from hurting the player:
// - only peers on the allow list ("network/allow": ";"-separated IPv4
//   addresses or prefixes ending in ".", or "*"; loopback only when the key is
//   missing) are served; others are closed at accept with a warning;
// - a line over 8 KB closes the connection; at most 64 KB are read from one
//   connection per poll;
// - at most 32 connections: a newcomer takes the place of the oldest one that
//   has not sent a complete first line or whose first line was neither "GET "
//   nor "Zelt"; when there is none it is accepted and closed at once. A first
//   line must arrive within 30 seconds;
// - a peer that closes or fails is let go once its complete lines are handled
//   and the answer is sent;
// - more than 1 MB of unsent output closes the connection ("output overflow");
//   a file is streamed as the socket takes it, so large files stay cheap;
// - a send that would block is retried at the next poll;
// - only paths inside the web root are opened: a path must start with "/",
//   ".." becomes "__", and paths naming a device (CON, PRN, AUX, NUL,
//   COM1-9, LPT1-9, CONIN$, CONOUT$, with or without extension), holding a
//   ":" (drive letters, streams) or longer than 255 characters are answered
//   "404 Not Found" without being opened.
//
// Queries act only with the server's key. Any web page open in a browser on
// an allowed machine can make that browser ask for a URL here (an image is
// enough), so a query alone must not run anything. The server draws a random
// key as it starts (128 bits from the system, in hexadecimal) and gives it to
// the pages' script lines in the variable "httpkey"; the remote's own pages
// put it in every link and form as the parameter "key". A query sets its
// "http_" variables and "httprequest" only when it carries that key; without
// it (or with a wrong one) the page is still served, its script lines run
// against emptied query variables, and a warning names the path. Pages of
// other sites cannot read the key (the browser keeps them from reading our
// answers), so they cannot build a query that acts.
#include "core/Os.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class CSettings;
class CScript;
class StrMap;

namespace net {

enum {
    BACKLOG = 10,
    READ_CHUNK = 256,     // bytes per read; reading stops at a shorter chunk
    READ_MAX = 64 * 1024, // bytes read from one connection in one poll
    LINE_MAX = 8 * 1024,  // a longer line (or unsplit input) closes the connection
    CONNECTIONS_MAX = 32,
    FIRST_LINE_MS = 30000,    // time a new connection has for its first complete line
    OUTPUT_MAX = 1024 * 1024, // unsent bytes beyond this close the connection
    PAGE_LINE_MAX = 4095,     // a text page is read in lines of at most this many bytes
    FILE_NAME_MAX = 255,
    HTTP_VARIABLES_KEPT = 256, // beyond this many "http" variables a request drops them
    KEY_BYTES = 16,            // random bytes of the server's key (32 hexadecimal digits)
};

// The query parameter that carries the key, and the script variable holding it.
extern const char KEY_PARAMETER[];
extern const char KEY_VARIABLE[];

// Calls f(part, eq) for each "&"-separated part of a query as it stands
// (not decoded), eq the place of the part's first "=" (npos when none).
template <typename F> void forEachQueryPart(const std::string& query, F&& f) {
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string part = query.substr(start, end - start);
        f(part, part.find('='));
        start = end + 1;
    }
}

// A new key: KEY_BYTES random bytes of the system's generator in lower-case
// hexadecimal; empty when the system gives none (then no query acts).
std::string newKey();
// True when one of the query's parameters named "key" has exactly this value
// (after decoding). An empty key is never carried.
bool queryCarriesKey(const std::string& query, const std::string& key);

// The query as the log shows it: the value of every key parameter is "*",
// so the key never reaches the log file or the telnet clients.
std::string hideKey(const std::string& query);

// URL decoding of paths, query names and values: "+" is a blank, "%" and two
// characters the byte of those hexadecimal digits (a non-digit counts as 0; a
// byte 0 becomes a blank). A "%" with fewer than two characters after it is
// kept as it is, with what follows.
std::string decode(const std::string& text);
// Every ".." replaced by "__" until none remains.
std::string replaceDotDot(std::string path);
// True when a part of the path (between "/" or "\") names a Windows device.
bool namesDevice(const std::string& path);
// True for the names served as text pages (script lines): .html, .htm, .js.
bool isTextPage(const std::string& fileName);
// The Content-Type of a file name, from its extension.
const char* contentType(const std::string& fileName);
// Empties every script variable whose name begins with "http", as each request
// begins. Requests with ever new query names would grow the dictionary for
// good, so past 256 such variables they are removed instead (get() reads a
// removed variable as empty all the same).
void resetHttpVariables(StrMap& variables);
// True when the allow list lets this dotted IPv4 address in.
bool peerAllowed(const char* allowList, const std::string& address);

} // namespace net

// What every connection shares: the interpreter that runs the script lines
// (null: every script is "?"), the web root directory and the key that a
// query must carry to act (empty: none acts).
struct NetContext {
    CScript* script = nullptr;
    std::string webRoot;
    std::string key;
};

class CConnection {
  public:
    // A connection over an accepted socket (os::NO_SOCKET for one fed by
    // receive() alone, as the tests and the fuzzer do).
    CConnection(os::Socket socket, const NetContext& context, unsigned now);
    ~CConnection();
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    // One poll: read, split and handle lines, send, close when done.
    void service(unsigned now);
    // Takes received bytes: appends them to the input and handles every
    // complete line.
    void receive(const char* data, size_t size);
    // Queues bytes for sending; nothing once the connection is closing.
    void queue(const char* data, size_t size);
    void queue(const std::string& text) { queue(text.data(), text.size()); }
    // Logs "Socket Closing" and marks the connection for removal.
    void close();

    bool closing() const { return closing_; }
    bool webMode() const { return webMode_; }
    int lines() const { return lines_; }
    bool requestDone() const { return requestDone_; }
    // May give its place to a newcomer: no complete first line yet, or a
    // first line that was neither a request nor a telnet greeting.
    bool replaceable() const { return lines_ == 0 || idle_; }
    // The queued bytes not sent yet, with the rest of a streamed file read in
    // (for connections without a socket).
    std::string takeOutput();
    size_t unsent() const { return output_.size() - sent_; }

  private:
    void readSocket();
    void handleLine(const std::string& line);
    void answer(const std::string& requestPath);
    void parseQuery(const std::string& path, const std::string& query);
    void sendPage(FILE* file);
    void queueHeader(bool found, const std::string& fileName);
    std::string evaluate(const std::string& line);
    void fillFromFile(size_t upTo);
    void flush();

    std::string input_;  // received bytes not split into lines yet
    std::string output_; // bytes queued; its size is the output length
    size_t sent_ = 0;    // output bytes already sent
    bool requestDone_ = false;
    os::Socket socket_;
    bool closing_ = false;
    bool webMode_ = true; // 0 once the connection speaks telnet
    int lines_ = 0;
    const NetContext& context_;
    unsigned acceptTick_;
    bool idle_ = false;     // the first line was neither "GET " nor "Zelt"
    bool peerGone_ = false; // the peer closed or failed: finish and let go
    FILE* file_ = nullptr;  // a binary file being streamed
};

class CNetwork {
  public:
    // Reads "network/enabled"; when set, listens on "network/port" (0: a free
    // port of the system's choice, see port()) on all local addresses.
    CNetwork(CSettings* settings, CScript* script, const std::string& webRoot);
    ~CNetwork();
    CNetwork(const CNetwork&) = delete;
    CNetwork& operator=(const CNetwork&) = delete;

    // Once per frame: accepts one pending connection, removes the closed ones
    // and services the rest. Nothing unless listening.
    void poll();
    void poll(unsigned now);
    // Queues a log line and CR LF to every telnet connection.
    void broadcast(const char* line);
    // The log's network sink (logSetNetworkSink), context the CNetwork.
    static void logSink(void* network, const char* line);

    bool listening() const { return listening_; }
    int port() const;
    int lastError() const { return error_; }
    int connectionCount() const { return static_cast<int>(connections_.size()); }
    // The key this server's queries must carry (empty when the server is off).
    const std::string& key() const { return context_.key; }

  private:
    void acceptOne(unsigned now);
    bool startFailed(const char* call);

    os::Socket listener_ = os::NO_SOCKET;
    bool listening_ = false;
    int error_ = 0; // the last socket error code
    std::vector<std::unique_ptr<CConnection>> connections_;
    CSettings* settings_;
    NetContext context_;
};
