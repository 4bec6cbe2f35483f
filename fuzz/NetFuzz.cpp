// The embedded server's input side: arbitrary bytes, cut into reads where the
// input says, go to a connection as a peer would send them (the line splitter,
// the request answerer with its query parser, the telnet console), and to the
// decoder and the path rules on their own. No crash, leak or sanitizer report;
// the decoder never grows a text nor makes a NUL; no ".." survives; and every
// file the server opens (its "text" and "binary" log lines name it) lies
// under the web root. (A check of the answers' content for a secret could be
// fooled: the telnet console and the pages echo what the input spells.)
#include "core/Log.h"
#include "core/Settings.h"
#include "net/Network.h"
#include "script/Script.h"
#include "script/ScriptHost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
    if (file.compare(0, r.size() + 1, r + "/") != 0 || file.find("..") != std::string::npos ||
        file.find(':') != std::string::npos)
        std::abort();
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
    logSetNetworkSink(nullptr, nullptr);
    return 0;
}
