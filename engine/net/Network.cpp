#include "net/Network.h"

#include "core/Log.h"
#include "core/Settings.h"
#include "core/StrMap.h"
#include "core/ZeltException.h"
#include "script/Script.h"

#include <cstring>
#include <utility>

static const char kUnit[] = "Network";

namespace net {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerCase(std::string text) {
    for (char& c : text)
        c = lower(c);
    return text;
}

bool endsWith(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    return text.size() >= n && lowerCase(text.substr(text.size() - n)) == suffix;
}

// A device name as Windows resolves it: the part before the first dot, trailing
// blanks dropped, any letter case. Superscript digits count as digits there.
bool isDeviceName(std::string part) {
    size_t dot = part.find('.');
    if (dot != std::string::npos) part.erase(dot);
    while (!part.empty() && part.back() == ' ')
        part.pop_back();
    part = lowerCase(part);
    if (part == "con" || part == "prn" || part == "aux" || part == "nul" || part == "conin$" ||
        part == "conout$")
        return true;
    if (part.size() == 4 && (part.compare(0, 3, "com") == 0 || part.compare(0, 3, "lpt") == 0)) {
        unsigned char d = static_cast<unsigned char>(part[3]);
        return (d >= '1' && d <= '9') || d == 0xB9 || d == 0xB2 || d == 0xB3;
    }
    return false;
}

} // namespace

const char NOT_FOUND_BODY[] = "FILE NOT FOUND";
const char FORBIDDEN_BODY[] = "FORBIDDEN";
const char KEY_PARAMETER[] = "key";
const char KEY_VARIABLE[] = "httpkey";

std::string newKey() {
    unsigned char bytes[KEY_BYTES];
    if (!os::randomBytes(bytes, sizeof bytes)) return std::string();
    static const char kHex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        key += kHex[b >> 4];
        key += kHex[b & 15];
    }
    return key;
}

// Compares every byte whatever the first difference, so that the time taken
// tells nothing about how much of a guess was right.
static bool sameKey(const std::string& given, const std::string& key) {
    if (given.size() != key.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < key.size(); ++i)
        diff = static_cast<unsigned char>(diff | (given[i] ^ key[i]));
    return diff == 0;
}

bool queryCarriesKey(const std::string& query, const std::string& key) {
    if (key.empty()) return false;
    bool carried = false;
    forEachQueryPart(query, [&](const std::string& part, size_t eq) {
        if (eq != std::string::npos && decode(part.substr(0, eq)) == KEY_PARAMETER &&
            sameKey(decode(part.substr(eq + 1)), key))
            carried = true;
    });
    return carried;
}

std::string hideKey(const std::string& query) {
    std::string shown;
    bool first = true;
    forEachQueryPart(query, [&](const std::string& part, size_t eq) {
        if (!first) shown += '&';
        first = false;
        if (eq != std::string::npos && decode(part.substr(0, eq)) == KEY_PARAMETER)
            shown += part.substr(0, eq + 1) + "*";
        else
            shown += part;
    });
    return shown;
}

void resetHttpVariables(StrMap& variables) {
    int count = variables.getCount(), http = 0;
    for (int i = 0; i < count; ++i)
        if (std::strncmp(variables.getKey(i), "http", 4) == 0) ++http;
    if (http <= HTTP_VARIABLES_KEPT) {
        variables.setPrefix("http", "");
        return;
    }
    std::vector<std::pair<std::string, std::string>> keep;
    for (int i = 0; i < count; ++i)
        if (std::strncmp(variables.getKey(i), "http", 4) != 0)
            keep.emplace_back(variables.getKey(i), variables.getValue(i));
    variables.clear();
    // Middle first, so the tree (unbalanced by design) stays shallow.
    struct Insert {
        StrMap& map;
        const std::vector<std::pair<std::string, std::string>>& items;
        void operator()(size_t from, size_t to) const {
            if (from >= to) return;
            size_t mid = from + (to - from) / 2;
            map.set(items[mid].first.c_str(), items[mid].second.c_str());
            (*this)(from, mid);
            (*this)(mid + 1, to);
        }
    };
    Insert{variables, keep}(0, keep.size());
}

std::string decode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size()) {
            char b = static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            out += b == '\0' ? ' ' : b;
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string replaceDotDot(std::string path) {
    for (size_t at; (at = path.find("..")) != std::string::npos;)
        path.replace(at, 2, "__");
    return path;
}

bool namesDevice(const std::string& path) {
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (isDeviceName(path.substr(start, i - start))) return true;
            start = i + 1;
        }
    }
    return false;
}

bool isTextPage(const std::string& fileName) {
    return endsWith(fileName, ".html") || endsWith(fileName, ".htm") || endsWith(fileName, ".js");
}

const char* contentType(const std::string& fileName) {
    static const struct {
        const char* extension;
        const char* type;
    } kTypes[] = {
        {".html", "text/html"}, {".htm", "text/html"},  {".js", "application/javascript"},
        {".css", "text/css"},   {".jpg", "image/jpeg"}, {".png", "image/png"},
        {".gif", "image/gif"},  {".txt", "text/plain"}, {".json", "application/json"},
    };
    for (const auto& t : kTypes)
        if (endsWith(fileName, t.extension)) return t.type;
    return "application/octet-stream";
}

bool pathAcceptable(const std::string& path) {
    if (path.empty() || (path[0] != '/' && path[0] != '\\') || path.find(':') != std::string::npos ||
        namesDevice(path))
        return false;
    for (size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (c >= 0x80 || c < 0x20 || c == 0x7F) return false;
        bool partEnds = i + 1 == path.size() || path[i + 1] == '/' || path[i + 1] == '\\';
        if (partEnds && (c == '.' || c == ' ')) return false;
    }
    return true;
}

std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out;
}

namespace {

bool isIpv4(const std::string& name) {
    int parts = 0;
    size_t i = 0;
    while (true) {
        size_t start = i;
        int value = 0;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i - start < 3)
            value = value * 10 + (name[i++] - '0');
        if (i == start || value > 255) return false;
        ++parts;
        if (i == name.size()) return parts == 4;
        if (name[i] != '.' || parts == 4) return false;
        ++i;
    }
}

} // namespace

bool hostAllowed(const std::string& host, const char* hostList) {
    std::string name = host;
    size_t colon = name.rfind(':');
    if (colon != std::string::npos) {
        std::string port = name.substr(colon + 1);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
            return false;
        name.erase(colon);
    }
    if (name.empty()) return false;
    if (isIpv4(name)) return true;
    name = lowerCase(name);
    if (name == "localhost") return true;
    std::string list = hostList ? lowerCase(hostList) : std::string();
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find_first_of(" \t", start);
        if (end == std::string::npos) end = list.size();
        if (end > start && list.compare(start, end - start, name) == 0 && end - start == name.size())
            return true;
        start = end + 1;
    }
    return false;
}

bool loopbackOnly(const char* allowList) {
    if (!allowList) return false;
    std::string list(allowList);
    bool any = false;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(start, end - start);
        size_t first = entry.find_first_not_of(" \t");
        size_t last = entry.find_last_not_of(" \t");
        entry = first == std::string::npos ? std::string() : entry.substr(first, last - first + 1);
        if (!entry.empty()) {
            if (entry.compare(0, 4, "127.") != 0) return false;
            any = true;
        }
        start = end + 1;
    }
    return any;
}

bool peerAllowed(const char* allowList, const std::string& address) {
    if (!allowList || address.empty()) return false;
    std::string list(allowList);
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(start, end - start);
        size_t first = entry.find_first_not_of(" \t");
        size_t last = entry.find_last_not_of(" \t");
        entry = first == std::string::npos ? std::string() : entry.substr(first, last - first + 1);
        if (entry == "*" || entry == address) return true;
        if (!entry.empty() && entry.back() == '.' && address.compare(0, entry.size(), entry) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace net

// ---------------------------------------------------------------------------
// CConnection

CConnection::CConnection(os::Socket socket, const NetContext& context, unsigned now)
    : socket_(socket), context_(context), acceptTick_(now), now_(now), progressTick_(now) {}

CConnection::~CConnection() {
    if (file_) std::fclose(file_);
    os::sockClose(socket_);
}

void CConnection::close() {
    if (closing_) return;
    logInfo(SRCPOS, "Socket Closing");
    closing_ = true;
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void CConnection::queue(const char* data, size_t size) {
    if (closing_ || size == 0) return;
    if (unsent() + size > net::OUTPUT_MAX) {
        // A peer that stopped reading (a telnet client while the log runs on).
        // Closed first, so the warning's broadcast passes this connection by.
        close();
        logWarn(SRCPOS, "NETWORK ERROR", "output overflow");
        return;
    }
    if (unsent() == 0 && !file_) progressTick_ = now_; // the wait for the peer starts now
    output_.append(data, size);
}

void CConnection::service(unsigned now) {
    if (closing_) return;
    now_ = now;
    if (!peerGone_ && !readingDone_) {
        int ready = os::sockReadable(socket_);
        if (ready < 0) {
            close();
            return;
        }
        if (ready > 0) readSocket();
        if (closing_) return;
    }
    // The request (or the telnet greeting) must come within the time limit.
    if (webMode_ && !requestDone_ && !peerGone_ &&
        now - acceptTick_ > static_cast<unsigned>(net::FIRST_LINE_MS)) {
        close();
        return;
    }
    flush();
    if (closing_) return;
    if ((unsent() > 0 || file_) && now - progressTick_ > static_cast<unsigned>(net::STALL_MS)) {
        // The peer takes nothing of what is queued for it.
        close();
        logWarn(SRCPOS, "NETWORK ERROR", "output not taken");
        return;
    }
    if (unsent() == 0 && !file_ && (requestDone_ || peerGone_)) close();
}

// Chunks of 256 bytes while they come back full, at most 64 KB in one poll,
// each split into lines as it comes. Reading stops as soon as the connection
// closes or its request is complete: a page that sends a long body behind a
// request costs one or two reads, not a read per 256 bytes of the body (a
// socket call is dear under some systems). A read of 0 bytes (the peer
// closed) or a read error ends the connection once the answer to what came
// is sent.
void CConnection::readSocket() {
    char chunk[net::READ_CHUNK];
    size_t total = 0;
    while (total < net::READ_MAX && !closing_ && !readingDone_) {
        long n = os::sockRecv(socket_, chunk, sizeof chunk);
        if (n == os::IO_WOULD_BLOCK) break;
        if (n <= 0) {
            peerGone_ = true;
            break;
        }
        total += static_cast<size_t>(n);
        receive(chunk, static_cast<size_t>(n));
        if (n < static_cast<long>(sizeof chunk)) break;
    }
    if (peerGone_) peerFinished();
}

void CConnection::peerFinished() {
    if (headers_ && !closing_) finishRequest();
}

// Input is text: NUL bytes are dropped. A line ends at the first line feed,
// or at a carriage return before it (what stands between them is dropped);
// the carriage returns and line feeds after a line are skipped (also across
// reads), so an empty line is never handled as a line. While a request's
// header lines are read, a line feed right after a line's own (blanks of CR
// between them) is the empty line that ends them. Each byte is looked at once.
void CConnection::receive(const char* data, size_t size) {
    for (size_t i = 0; i < size && !closing_ && !readingDone_; ++i) {
        char c = data[i];
        if (c == '\0') continue;
        switch (split_) {
        case SKIPPING:
            if (c == '\n') {
                if (lineJustEnded_ && headers_) finishRequest();
                lineJustEnded_ = false;
                continue;
            }
            if (c == '\r') continue;
            split_ = IN_LINE;
            lineJustEnded_ = false;
            break;
        case IN_LINE:
            if (c == '\n') {
                lineEnded();
                continue;
            }
            if (c == '\r') {
                split_ = AFTER_CR;
                continue;
            }
            break;
        case AFTER_CR:
            if (c == '\n') {
                lineEnded();
                continue;
            }
            // dropped, but counted towards the line's bound
            if (++lineBytes_ > net::LINE_MAX) close();
            continue;
        }
        input_ += c;
        if (++lineBytes_ > net::LINE_MAX) close();
    }
    if (closing_) input_.clear();
}

void CConnection::lineEnded() {
    std::string line;
    line.swap(input_);
    split_ = SKIPPING;
    lineBytes_ = 0;
    lineJustEnded_ = true;
    handleLine(line);
}

std::string CConnection::evaluate(const std::string& line) {
    CScript* script = context_.script;
    if (!script) return "?";
    std::string copy = line; // the interpreter trims its text in place
    CScript::NetworkLine fromNetwork(*script);
    try {
        char* value = script->evaluate(&copy[0]);
        std::string text = value;
        CScript::freeText(value);
        return text;
    } catch (const ZeltError& e) {
        logWarn(SRCPOS, "NETWORK ERROR", e.text());
        return "?";
    }
}

void CConnection::handleLine(const std::string& line) {
    if (!webMode_) {
        queue(evaluate(line) + "\r\n");
    } else if (headers_) {
        headerLine(line);
    } else if (lines_ == 0) {
        if (line.compare(0, 4, "GET ") == 0) {
            size_t end = line.find(' ', 4);
            requestPath_ = line.substr(4, end == std::string::npos ? std::string::npos : end - 4);
            // A request line with a version has header lines up to an empty
            // line; one without (HTTP/0.9) is complete as it stands.
            headers_ = end != std::string::npos && line.find(" HTTP/", end) != std::string::npos;
            if (!headers_) finishRequest();
        } else if (line.compare(0, 4, "Zelt") == 0 && line.find(" HTTP/") == std::string::npos) {
            webMode_ = false;
            queue("Welcome to Zelt Telnet\r\n");
        } else {
            // Neither a request nor a telnet greeting (a "Zelt" request line
            // is a web page's, not a telnet client's): nothing to serve.
            close();
        }
    }
    ++lines_;
}

// A request's header line: only Host is read.
void CConnection::headerLine(const std::string& line) {
    if (++headerLines_ > net::HEADER_LINES_MAX) {
        close();
        return;
    }
    size_t colon = line.find(':');
    if (colon != 4 || net::lowerCase(line.substr(0, 4)) != "host") return;
    size_t first = line.find_first_not_of(" \t", colon + 1);
    size_t last = line.find_last_not_of(" \t");
    host_ = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    ++hostHeaders_;
}

// The request is complete: it is answered, and nothing more is read.
void CConnection::finishRequest() {
    headers_ = false;
    readingDone_ = true;
    requestDone_ = true;
    if (hostHeaders_ > 1 || (hostHeaders_ == 1 && !net::hostAllowed(host_, context_.hosts.c_str()))) {
        logWarn(SRCPOS, "NETWORK ERROR : HOST REFUSED", net::printable(host_).c_str());
        answerError("403 Forbidden", net::FORBIDDEN_BODY);
        return;
    }
    answer(requestPath_);
}

void CConnection::parseQuery(const std::string& path, const std::string& query) {
    logInfo(SRCPOS, net::printable(path).c_str(), net::printable(net::hideKey(query)).c_str());
    CScript* script = context_.script;
    if (!script) return;
    StrMap& variables = script->variables();
    variables.set("httprequest", query.c_str());
    net::forEachQueryPart(query, [&](const std::string& part, size_t eq) {
        if (eq == std::string::npos) return;
        std::string name = "http_" + net::decode(part.substr(0, eq));
        if (name.size() > net::FILE_NAME_MAX) name.resize(net::FILE_NAME_MAX);
        variables.set(name.c_str(), net::decode(part.substr(eq + 1)).c_str());
    });
}

// Every answer says what it is and that it is nothing else (nosniff); text
// pages also keep other origins from framing them or running scripts in them.
void CConnection::queueHeader(const char* status, const char* type, bool textPage) {
    std::string header = "HTTP/1.0 ";
    header += status;
    header += "\r\nServer: Zelt Embedded Server\r\nContent-Type: ";
    header += type;
    header += "\r\nX-Content-Type-Options: nosniff\r\n";
    if (textPage)
        header += "Cache-Control: no-store\r\n"
                  "Content-Security-Policy: default-src 'self'; frame-ancestors 'none'\r\n"
                  "X-Frame-Options: DENY\r\n"
                  "Referrer-Policy: no-referrer\r\n";
    header += "\r\n";
    queue(header);
}

// Error answers are plain text of a fixed body: nothing of the request is
// reflected into them.
void CConnection::answerError(const char* status, const char* body) {
    queueHeader(status, "text/plain", false);
    queue(body);
}

// The status line goes out once the file is opened (or not): a file that
// cannot be opened is answered "404 Not Found".
void CConnection::answer(const std::string& requestPath) {
    std::string path = requestPath == "/" ? "/index.html" : requestPath;
    if (context_.script) {
        net::resetHttpVariables(context_.script->variables());
        context_.script->variables().set(net::KEY_VARIABLE, context_.key.c_str());
    }
    size_t question = path.find('?');
    if (question != std::string::npos) {
        std::string query = path.substr(question + 1);
        path.erase(question);
        if (net::queryCarriesKey(query, context_.key))
            parseQuery(path, query);
        else if (!query.empty())
            logWarn(SRCPOS, "NETWORK ERROR : QUERY WITHOUT KEY IGNORED", net::printable(path).c_str());
    }
    path = net::replaceDotDot(net::decode(path));
    // Only the request's part is lower-cased: the web root's own letters stay
    // as they are (Windows does not care; elsewhere they matter).
    std::string fileName = context_.webRoot + net::lowerCase(path);
    bool inside =
        net::pathAcceptable(path) && fileName.size() <= net::FILE_NAME_MAX && !context_.webRoot.empty();
    FILE* file = inside ? os::openFile(fileName.c_str(), "rb") : nullptr;
    if (file) {
        // A directory opens on some systems; it reads as an error.
        int c = std::fgetc(file);
        if (std::ferror(file)) {
            std::fclose(file);
            file = nullptr;
        } else if (c != EOF) {
            std::ungetc(c, file);
        }
    }
    if (fileName.size() > net::FILE_NAME_MAX) fileName.resize(net::FILE_NAME_MAX);
    if (!file) {
        logWarn(SRCPOS, "NETWORK ERROR : FILE NOT FOUND", net::printable(fileName).c_str());
        answerError("404 Not Found", net::NOT_FOUND_BODY);
        return;
    }
    bool text = net::isTextPage(fileName);
    queueHeader("200 OK", net::contentType(fileName), text);
    if (text) {
        logInfo(SRCPOS, "text", fileName.c_str());
        sendPage(file);
        std::fclose(file);
    } else {
        logInfo(SRCPOS, "binary", fileName.c_str());
        file_ = file;
        fillFromFile(net::READ_MAX);
    }
}

// A text page, line by line (at most 4095 bytes each): a line of more than
// four characters, not counting its line end, that begins with "### " is a
// script line and its value (without a line end) takes its place.
void CConnection::sendPage(FILE* file) {
    std::string line;
    while (!closing_) {
        line.clear();
        int c;
        while (line.size() < net::PAGE_LINE_MAX && (c = std::fgetc(file)) != EOF) {
            line += static_cast<char>(c);
            if (c == '\n') break;
        }
        if (line.empty()) break;
        size_t body = line.size();
        if (body > 0 && line[body - 1] == '\n') --body;
        if (body > 0 && line[body - 1] == '\r') --body;
        if (body > 4 && line.compare(0, 4, "### ") == 0)
            queue(evaluate(line.substr(4, body - 4)));
        else
            queue(line);
    }
}

void CConnection::fillFromFile(size_t upTo) {
    char buffer[16 * 1024];
    while (file_ && unsent() < upTo) {
        size_t n = std::fread(buffer, 1, sizeof buffer, file_);
        if (n > 0) output_.append(buffer, n);
        if (n < sizeof buffer) {
            std::fclose(file_);
            file_ = nullptr;
        }
    }
}

// One send of every unsent byte. A send that would block sends nothing now
// and is tried again at the next poll; only a real error closes.
void CConnection::flush() {
    fillFromFile(net::READ_MAX);
    if (unsent() == 0) return;
    long n = os::sockSend(socket_, output_.data() + sent_, static_cast<long>(unsent()));
    if (n == os::IO_ERROR) {
        logWarn(SRCPOS, "NETWORK ERROR", "service()>>send();");
        close();
        return;
    }
    if (n > 0) {
        sent_ += static_cast<size_t>(n);
        progressTick_ = now_;
    }
    if (sent_ == output_.size()) {
        output_.clear();
        if (output_.capacity() > net::READ_MAX) output_.shrink_to_fit();
        sent_ = 0;
    } else if (sent_ >= net::READ_MAX) {
        output_.erase(0, sent_);
        sent_ = 0;
    }
}

std::string CConnection::takeOutput() {
    std::string out;
    do {
        out += output_.substr(sent_);
        output_.clear();
        sent_ = 0;
        fillFromFile(net::READ_MAX);
    } while (!output_.empty());
    return out;
}

// ---------------------------------------------------------------------------
// CNetwork

CNetwork::CNetwork(CSettings* settings, CScript* script, const std::string& webRoot) : settings_(settings) {
    context_.script = script;
    context_.webRoot = webRoot;
    if (!settings || settings->getInt("network/enabled", 0) == 0) return;
    context_.key = net::newKey();
    if (context_.key.empty()) logWarn(SRCPOS, "NETWORK ERROR : NO RANDOM KEY", "queries will not act");
    if (script) script->variables().set(net::KEY_VARIABLE, context_.key.c_str());
    if (!os::netStart()) {
        error_ = os::netError();
        char detail[64];
        std::snprintf(detail, sizeof detail, "%s (%d)", "WSAStartup()", error_);
        logWarn(SRCPOS, "NETWORK ERROR", detail);
        return;
    }
    listener_ = os::sockCreate();
    if (listener_ == os::NO_SOCKET) {
        startFailed("socket()");
        return;
    }
    bool loopback = net::loopbackOnly(settings->getString("network/allow", "127.0.0.1"));
    if (!os::sockBind(listener_, settings->getInt("network/port", 8888), loopback)) {
        startFailed("bind()");
        return;
    }
    if (!os::sockListen(listener_, net::BACKLOG)) {
        startFailed("listen()");
        return;
    }
    // A connection reset between the readiness test and accept must not block.
    os::sockSetNonBlocking(listener_);
    listening_ = true;
}

bool CNetwork::startFailed(const char* call) {
    error_ = os::netError();
    char detail[64];
    std::snprintf(detail, sizeof detail, "%s (%d)", call, error_);
    logWarn(SRCPOS, "NETWORK ERROR", detail);
    os::sockClose(listener_);
    listener_ = os::NO_SOCKET;
    os::netStop();
    return false;
}

CNetwork::~CNetwork() {
    if (!listening_) return;
    os::sockClose(listener_);
    connections_.clear();
    os::netStop();
}

int CNetwork::port() const { return listening_ ? os::sockPort(listener_) : 0; }

void CNetwork::poll() { poll(os::ticks()); }

std::string CNetwork::listenAddress() const {
    return listening_ ? os::sockAddress(listener_) : std::string();
}

void CNetwork::poll(unsigned now) {
    if (!listening_) return;
    for (int i = 0; i < net::ACCEPT_MAX && os::sockReadable(listener_) > 0; ++i)
        acceptOne(now);
    reportRefusals(now, false);
    for (size_t i = 0; i < connections_.size();) {
        if (connections_[i]->closing())
            connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    // By index: a script run by one connection may log, which queues to others.
    for (size_t i = 0; i < connections_.size(); ++i)
        connections_[i]->service(now);
}

void CNetwork::acceptOne(unsigned now) {
    std::string address;
    os::Socket socket = os::sockAccept(listener_, address);
    if (socket == os::NO_SOCKET) return; // the next frame tries again
    const char* allow = settings_ ? settings_->getString("network/allow", "127.0.0.1") : "127.0.0.1";
    if (!net::peerAllowed(allow, address)) {
        os::sockClose(socket);
        refused(address, now);
        return;
    }
    context_.hosts = settings_ ? settings_->getString("network/hosts", "") : "";
    os::sockSetNonBlocking(socket);
    int live = 0;
    CConnection* oldestIdle = nullptr;
    for (const auto& c : connections_) {
        if (c->closing()) continue;
        ++live;
        if (!oldestIdle && c->replaceable()) oldestIdle = c.get();
    }
    connections_.emplace_back(new CConnection(socket, context_, now));
    logInfo(SRCPOS, "Socket Connected");
    if (live >= net::CONNECTIONS_MAX) {
        if (oldestIdle)
            oldestIdle->close();
        else
            connections_.back()->close();
    }
}

// A refused address is logged at once, then at most once a minute with the
// number refused since, so a neighbour that keeps knocking cannot fill the log.
void CNetwork::refused(const std::string& address, unsigned now) {
    auto it = refusals_.find(address);
    if (it != refusals_.end()) {
        ++it->second.unreported;
        return;
    }
    if (refusals_.size() >= net::REFUSALS_KEPT) reportRefusals(now, true);
    refusals_[address] = Refusals{now, 0};
    logWarn(SRCPOS, "NETWORK ERROR : PEER REFUSED", address.c_str());
}

// Addresses logged a minute ago (all of them when asked): the ones refused
// since get a line with their count; the quiet ones are forgotten.
void CNetwork::reportRefusals(unsigned now, bool all) {
    for (auto it = refusals_.begin(); it != refusals_.end();) {
        if (!all && now - it->second.since < static_cast<unsigned>(net::REFUSAL_LOG_MS)) {
            ++it;
            continue;
        }
        if (it->second.unreported > 0) {
            char detail[96];
            std::snprintf(detail, sizeof detail, "%s, %d more", it->first.c_str(), it->second.unreported);
            logWarn(SRCPOS, "NETWORK ERROR : PEER REFUSED", detail);
        }
        if (it->second.unreported > 0 && !all) {
            it->second = Refusals{now, 0};
            ++it;
        } else {
            it = refusals_.erase(it);
        }
    }
}
void CNetwork::broadcast(const char* line) {
    if (!line) return;
    std::string text = std::string(line) + "\r\n";
    for (size_t i = 0; i < connections_.size(); ++i)
        if (!connections_[i]->webMode() && !connections_[i]->closing()) connections_[i]->queue(text);
}

void CNetwork::logSink(void* network, const char* line) { static_cast<CNetwork*>(network)->broadcast(line); }
