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
// Bounds that keep a hostile or broken peer, or a web page in the user's
// browser, from hurting the player:
// - only peers on the allow list ("network/allow": ";"-separated IPv4
//   addresses or prefixes ending in ".", or "*"; loopback only when the key is
//   missing) are served; others are closed at accept, and a refused address
//   is logged at most once a minute with the number refused since. The socket
//   listens on 127.0.0.1 alone while every entry is a loopback address;
// - a request's Host header must be absent, an IPv4 literal, "localhost" or a
//   name of "network/hosts" (space-separated): a page whose name was pointed
//   at this machine (DNS rebinding) gets "403 Forbidden" and no key;
// - nothing of a request is reflected into an answer (the error bodies are
//   fixed texts in text/plain); every answer says nosniff, and text pages
//   forbid framing and other origins' scripts;
// - a line over 8 KB closes the connection; each byte is looked at once by
//   the line splitter; at most 64 KB are read from one connection per poll;
//   a request may carry at most 64 header lines, and after them nothing more
//   is read;
// - at most 32 connections: a newcomer takes the place of the oldest one that
//   has not sent a complete request; when there is none it is accepted and
//   closed at once. The request (or a telnet greeting) must arrive within 30
//   seconds; a first line that is neither "GET " nor "Zelt" closes, and so
//   does a "Zelt" line that is an HTTP request line;
// - a peer that closes or fails is let go once its complete lines are handled
//   and the answer is sent; one that takes no byte of its output for 30
//   seconds is closed;
// - more than 1 MB of unsent output closes the connection ("output overflow");
//   a file is streamed as the socket takes it, so large files stay cheap;
// - a send that would block is retried at the next poll;
// - only paths inside the web root are opened: a path must start with "/",
//   ".." becomes "__", and paths naming a device (CON, PRN, AUX, NUL,
//   COM1-9, LPT1-9, CONIN$, CONOUT$, with or without extension), holding a
//   ":" (drive letters, streams), a byte of 0x80 or above, a part ending in a
//   dot or blank, or longer than 255 characters are answered "404 Not Found"
//   without being opened;
// - request text that goes into the log has its control bytes escaped;
// - lines that came over the network run as CScript::NetworkLine: they cannot
//   change "network/" or "key/" preferences nor write screenshots outside the
//   data folder.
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
#include <map>
#include <memory>
#include <string>
#include <vector>

class CSettings;
class CScript;
class StrMap;

namespace net {

enum {
    BACKLOG = 32,          // more than a poll accepts, so a burst of knocks leaves room
    ACCEPT_MAX = 16,       // pending connections accepted in one poll
    HEADER_LINES_MAX = 64, // header lines of a request; more closes the connection
    READ_CHUNK = 256,      // bytes per read; reading stops at a shorter chunk
    READ_MAX = 64 * 1024,  // bytes read from one connection in one poll
    LINE_MAX = 8 * 1024,   // a longer line (or unsplit input) closes the connection
    CONNECTIONS_MAX = 32,
    FIRST_LINE_MS = 30000,    // time a new connection has for its request or greeting
    STALL_MS = 30000,         // time a peer may take no byte of its output
    OUTPUT_MAX = 1024 * 1024, // unsent bytes beyond this close the connection
    PAGE_LINE_MAX = 4095,     // a text page is read in lines of at most this many bytes
    FILE_NAME_MAX = 255,
    HTTP_VARIABLES_KEPT = 256, // beyond this many "http" variables a request drops them
    KEY_BYTES = 16,            // random bytes of the server's key (32 hexadecimal digits)
    REFUSAL_LOG_MS = 60000,    // a refused address is logged at most once in this time
    REFUSALS_KEPT = 256,       // addresses whose refusals are being counted
};

// The fixed bodies of the error answers.
extern const char NOT_FOUND_BODY[];
extern const char FORBIDDEN_BODY[];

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
// True when the decoded path may be opened under the web root: it starts with
// a separator, holds no ":", no byte of 0x80 or above, no part naming a device
// and no part ending in a dot or blank (Windows would open another name).
bool pathAcceptable(const std::string& path);
// The text with every control byte (below 0x20, and 0x7F) written as "\xNN",
// so request text cannot forge log lines or reach telnet terminals as escapes.
std::string printable(const std::string& text);
// True when a request's Host header value may be served: an IPv4 literal,
// "localhost" or a name of the space-separated list (any letter case), each
// with or without a port.
bool hostAllowed(const std::string& host, const char* hostList);
// True when every entry of the allow list is a loopback address or prefix, so
// the server need listen on the loopback address alone.
bool loopbackOnly(const char* allowList);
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
// (null: every script is "?"), the web root directory, the key that a query
// must carry to act (empty: none acts) and the host names served besides
// addresses and "localhost" ("network/hosts").
struct NetContext {
    CScript* script = nullptr;
    std::string webRoot;
    std::string key;
    std::string hosts;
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
    // Takes received bytes and handles every complete line.
    void receive(const char* data, size_t size);
    // The peer sends no more: a request whose header lines have not ended is
    // answered with what came.
    void peerFinished();
    // Queues bytes for sending; nothing once the connection is closing.
    void queue(const char* data, size_t size);
    void queue(const std::string& text) { queue(text.data(), text.size()); }
    // Logs "Socket Closing" and marks the connection for removal.
    void close();

    bool closing() const { return closing_; }
    bool webMode() const { return webMode_; }
    int lines() const { return lines_; }
    bool requestDone() const { return requestDone_; }
    // May give its place to a newcomer: no complete request or greeting yet.
    bool replaceable() const { return lines_ == 0 || headers_; }
    // The queued bytes not sent yet, with the rest of a streamed file read in
    // (for connections without a socket).
    std::string takeOutput();
    size_t unsent() const { return output_.size() - sent_; }

  private:
    void readSocket();
    void lineEnded();
    void handleLine(const std::string& line);
    void headerLine(const std::string& line);
    void finishRequest();
    void answer(const std::string& requestPath);
    void answerError(const char* status, const char* body);
    void parseQuery(const std::string& path, const std::string& query);
    void sendPage(FILE* file);
    void queueHeader(const char* status, const char* type, bool textPage);
    std::string evaluate(const std::string& line);
    void fillFromFile(size_t upTo);
    void flush();

    // The line splitter: each received byte is looked at once.
    enum Split { SKIPPING, IN_LINE, AFTER_CR };
    std::string input_;          // the line being received
    Split split_ = SKIPPING;     // between lines, in a line, or past its CR
    size_t lineBytes_ = 0;       // bytes since the line began, its CR's junk included
    bool lineJustEnded_ = false; // a line feed ended a line and only CR/LF followed
    std::string output_;         // bytes queued; its size is the output length
    size_t sent_ = 0;            // output bytes already sent
    bool requestDone_ = false;
    os::Socket socket_;
    bool closing_ = false;
    bool webMode_ = true; // 0 once the connection speaks telnet
    int lines_ = 0;
    const NetContext& context_;
    unsigned acceptTick_;
    bool headers_ = false;     // a request's header lines are being read
    bool readingDone_ = false; // nothing more is read (the request is complete)
    std::string requestPath_;  // the path of the request line
    int headerLines_ = 0;
    int hostHeaders_ = 0;
    std::string host_;      // the Host header's value
    unsigned now_;          // the tick of the latest poll
    unsigned progressTick_; // when output last moved (or began to wait)
    bool peerGone_ = false; // the peer closed or failed: finish and let go
    FILE* file_ = nullptr;  // a binary file being streamed
};

class CNetwork {
  public:
    // Reads "network/enabled"; when set, listens on "network/port" (0: a free
    // port of the system's choice, see port()), on 127.0.0.1 when the allow
    // list names only loopback addresses, else on all local addresses.
    CNetwork(CSettings* settings, CScript* script, const std::string& webRoot);
    ~CNetwork();
    CNetwork(const CNetwork&) = delete;
    CNetwork& operator=(const CNetwork&) = delete;

    // Once per frame: accepts the pending connections (at most 16), removes
    // the closed ones and services the rest. Nothing unless listening.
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
    // The local address the server listens on ("127.0.0.1" or "0.0.0.0").
    std::string listenAddress() const;
    // The key this server's queries must carry (empty when the server is off).
    const std::string& key() const { return context_.key; }

  private:
    void acceptOne(unsigned now);
    void refused(const std::string& address, unsigned now);
    void reportRefusals(unsigned now, bool all);
    bool startFailed(const char* call);

    struct Refusals {
        unsigned since; // when the address was last logged
        int unreported; // refused since then
    };

    os::Socket listener_ = os::NO_SOCKET;
    bool listening_ = false;
    int error_ = 0; // the last socket error code
    std::vector<std::unique_ptr<CConnection>> connections_;
    CSettings* settings_;
    NetContext context_;
    std::map<std::string, Refusals> refusals_;
};
