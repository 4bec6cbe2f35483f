// The embedded server's input side: arbitrary bytes, cut into reads where the
// input says, go to a connection as a peer would send them (the line splitter,
// the request answerer with its query parser, the telnet console), and to the
// decoder and the path rules on their own. No crash, leak or sanitizer report;
// the decoder never grows a text nor makes a NUL; no ".." survives; and every
// file the server opens (its "text" and "binary" log lines name it) lies
// under the web root; every error answer's body is one of the fixed texts
// (nothing of the request is reflected); and a request whose Host header
// names anything but an address or "localhost" never gets a 200. (A check of
// the answers' content for a secret could be fooled: the telnet console and
// the pages echo what the input spells.)
#include "core/Log.h"
#include "core/Settings.h"
#include "net/Network.h"
#include "script/Script.h"
#include "script/ScriptHost.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Fixture {
    std::string dir, root;
    Fixture() {
        char name[] = "/tmp/zelt-netfuzz-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        dir = name;
        root = dir + "/webroot";
        mkdir(root);
        mkdir(root + "/scene");
        write(root + "/index.html", "<p>\n### getlock()\n### get([http_a])\n###x\n</p>\n");
        write(root + "/s.js", "### strcat([x],get([httprequest]))\r\n");
        write(root + "/scene/t.jpg", std::string("\xFF\xD8\0\r\n### getlock()\n", 18));
        write(dir + "/secret.txt", "secret");
        write(dir + "/webrootx.txt", "secret");
    }
    static void mkdir(const std::string& path) { ::mkdir(path.c_str(), 0700); }
    static void write(const std::string& path, const std::string& bytes) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};

class Host : public ScriptHost {
  public:
    bool lock = false;
    bool setLock(bool on) override { return lock = on, true; }
    bool getLock(bool& on) override { return on = lock, true; }
};

// Every file the server opens must be under the web root.
void checkOpened(void* root, const char* line) {
    const std::string& r = *static_cast<const std::string*>(root);
    // "]Network:<line>>text [<file>]": the server's own information line.
    if (std::strncmp(line, "]Network:", 9) != 0) return;
    const char* p = line + 9;
    while (*p >= '0' && *p <= '9')
        ++p;
    const char* name = nullptr;
    for (const char* what : {">text [", ">binary ["})
        if (std::strncmp(p, what, std::strlen(what)) == 0) name = p + std::strlen(what);
    if (!name) return;
    std::string file(name);
    // The request's path starts with either separator ("%5c" decodes to one).
    if (file.compare(0, r.size(), r) != 0 || (file[r.size()] != '/' && file[r.size()] != '\\') ||
        file.find("..") != std::string::npos || file.find(':') != std::string::npos)
        std::abort();
}

// Read from the input on its own: true when the request's header lines (up to
// the empty line) hold a Host that is neither an address nor "localhost".
bool foreignHost(std::string bytes) {
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t lf; (lf = bytes.find('\n', start)) != std::string::npos; start = lf + 1) {
        std::string line = bytes.substr(start, lf - start);
        line.erase(std::min(line.find('\r'), line.size()));
        lines.push_back(line);
    }
    size_t i = 0;
    while (i < lines.size() && lines[i].empty())
        ++i;
    if (i == lines.size() || lines[i].compare(0, 4, "GET ") != 0) return false;
    for (++i; i < lines.size() && !lines[i].empty(); ++i) {
        const std::string& l = lines[i];
        if (l.size() < 5 || l[4] != ':') continue;
        std::string name = l.substr(0, 4);
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name != "host") continue;
        std::string value = l.substr(5);
        value.erase(0, std::min(value.find_first_not_of(" \t"), value.size()));
        value.erase(value.find_last_not_of(" \t") + 1);
        std::string lower = value;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.compare(0, 9, "localhost") == 0) continue;
        if (value.find_first_not_of("0123456789.:") != std::string::npos) return true;
    }
    return false;
}

// Loops and text growth are bounded so one input cannot run for minutes.
char* refuse(CScript&, char**) { return nullptr; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    static Fixture fixture;
    if (size > 32 * 1024) return 0;
    logSetFileLogging(false);
    std::string bytes(reinterpret_cast<const char*>(data), size);

    std::string decoded = net::decode(bytes);
    if (decoded.size() > bytes.size()) std::abort();
    if (bytes.find('\0') == std::string::npos && decoded.find('\0') != std::string::npos) std::abort();
    if (net::replaceDotDot(decoded).find("..") != std::string::npos) std::abort();
    net::namesDevice(decoded);
    net::contentType(decoded);
    net::peerAllowed(bytes.c_str(), "127.0.0.1");

    Host host;
    CScript script;
    script.setHost(&host);
    for (const char* name : {"while", "for", "strcat", "strreplace", "nextfile", "loadfile", "screenshot",
                             "largescreenshot", "miniscreenshot", "setinfo", "addinfo", "takeinfo"})
        script.addCommand(name, refuse);
    NetContext context;
    context.script = &script;
    context.webRoot = fixture.root;
    context.key = "k"; // short, so that queries which act are easy to reach ("key=k")

    logSetNetworkSink(checkOpened, &fixture.root);
    CConnection connection(os::NO_SOCKET, context, 0);
    // The first byte chooses where the reads are cut.
    size_t step = size ? (data[0] % 61) + 1 : 1;
    std::string answer;
    for (size_t at = 1; at < size; at += step) {
        connection.receive(bytes.data() + at, std::min(step, size - at));
        answer += connection.takeOutput();
        if (answer.size() > 4 * 1024 * 1024) break;
    }
    connection.peerFinished();
    answer += connection.takeOutput();
    logSetNetworkSink(nullptr, nullptr);
    if (answer.compare(0, 9, "HTTP/1.0 ") == 0) {
        size_t blank = answer.find("\r\n\r\n");
        if (blank == std::string::npos) std::abort();
        std::string body = answer.substr(blank + 4);
        if (answer.compare(9, 3, "404") == 0 && body != net::NOT_FOUND_BODY) std::abort();
        if (answer.compare(9, 3, "403") == 0 && body != net::FORBIDDEN_BODY) std::abort();
        if (answer.compare(9, 3, "200") == 0 && foreignHost(bytes.substr(size ? 1 : 0))) std::abort();
    }
    return 0;
}
