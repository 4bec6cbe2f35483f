// The embedded server. The protocol on connections fed directly (line
// splitting, requests, pages with script lines, queries, the telnet console,
// the bounds), then the whole server over loopback sockets: accepting, the
// allow list, the connection limit, peers that leave, the log on telnet.
#include <gtest/gtest.h>

#include "core/Log.h"
#include "core/Settings.h"
#include "net/Network.h"
#include "script/Script.h"
#include "script/ScriptHost.h"
#include "tests/net/TestClient.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Script host used by the fixture: setlock and getlock only store and read the public lock field,
// so a test can preset it or check whether a page or telnet line changed it.
class LockHost : public ScriptHost {
  public:
    bool lock = false;
    // The comma operator stores the new state first and then yields true, so the call always
    // reports success.
    bool setLock(bool on) override { return lock = on, true; }
    bool getLock(bool& on) override { return on = lock, true; }
};

// Substring test used for checking whole answers and header blocks.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// True when any captured log line contains the given text anywhere, so a prefix such as
// "?Network:" or a message fragment is enough to match.
bool logged(const LogCapture& log, const std::string& line) {
    for (const std::string& l : log.lines())
        if (l.find(line) != std::string::npos) return true;
    return false;
}

// The body of an HTTP answer (after the blank line).
std::string bodyOf(const std::string& answer) {
    // The first CRLF CRLF ends the head; without it the answer has no body and an empty string
    // comes back.
    size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : answer.substr(at + 4);
}
// Keeps the CRLF of the last header line, so expected heads in the tests end with "\r\n" but not
// with the blank line.
std::string headOf(const std::string& answer) { return answer.substr(0, answer.find("\r\n\r\n") + 2); }

// The key the fixture's server expects in queries.
const std::string kKey = "00112233445566778899aabbccddeeff";

// A web root of its own with a few pages; a script interpreter with a lock.
class Server : public ::testing::Test {
  protected:
    // Each test gets a fresh temporary folder, and the web root lives inside it as "webroot", so
    // files written beside or above the root stay in the same folder tree.
    TempDir dir;
    std::string root;
    LockHost host;
    CScript script;
    // The connection settings that every directly fed CConnection reads: interpreter, web root,
    // key and, in some tests, allowed host names.
    NetContext context;

    void SetUp() override {
        // dir.path() ends in a separator, because root is formed without adding one; root itself
        // has no trailing slash, and requests supply the leading "/".
        root = dir.path() + "webroot";
        // The "a/__" folder is where a request for "/a/../b.html" ends up once ".." becomes "__".
        fs::create_directories(root + "/a/__");
        fs::create_directories(root + "/scene");
        page("index.html", "<p>home</p>\n");
        page("a/__/b.html", "under a\n");
        // The interpreter must have the host before any page or telnet line calls getlock or
        // setlock.
        script.setHost(&host);
        context.script = &script;
        context.webRoot = root;
        context.key = kKey;
    }
    void page(const std::string& name, const std::string& bytes) {
        // Binary mode so CR, LF and NUL bytes in page contents reach the file unchanged.
        std::ofstream out(root + "/" + name, std::ios::binary);
        out << bytes;
    }
    // A request answered by a connection fed directly; the peer sends no
    // more after the lines.
    std::string request(const std::string& lines) {
        // No socket: bytes are handed in with receive() and the answer is read back with
        // takeOutput(), so nothing touches the network.
        CConnection c(os::NO_SOCKET, context, 0);
        c.receive(lines.data(), lines.size());
        // Marking the peer as finished lets a request with no blank line after it be answered,
        // which is why many cases send only the request line.
        c.peerFinished();
        return c.takeOutput();
    }
};

// --- decoding and path rules ---

TEST(NetDecode, FollowsThePlusAndPercentRules) {
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"A%20B", "A B"},
        {"a+b", "a b"},
        {"%41%62", "Ab"},
        {"%2e%2E", ".."},
        {"%5c", "\\"},
        {"%00x", " x"},
        {"%zz", " "}, // non-digits count as 0, and a byte 0 is a blank
        {"%4", "%4"}, // fewer than two characters: kept
        {"%", "%"},
        {"ab%", "ab%"},
        {"%2541", "%41"}, // a produced "%" is not decoded again
        {"%G1", std::string(1, '\x01')},
        {"", ""},
    };
    // SCOPED_TRACE names the failing input, since all cases share one assertion.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(net::decode(c.in), c.out);
    }
}

TEST(NetPaths, DotDotBecomesUnderscoresUntilNoneIsLeft) {
    // Each ".." becomes "__"; the dots and slashes around it are untouched, which is why the
    // fixture creates "a/__".
    EXPECT_EQ(net::replaceDotDot("/a/../b.html"), "/a/__/b.html");
    // "/..." gives "/__." because after the first pair only one dot is left; "/...." holds two
    // pairs and so becomes four underscores.
    EXPECT_EQ(net::replaceDotDot("/..."), "/__.");
    EXPECT_EQ(net::replaceDotDot("/...."), "/____");
    EXPECT_EQ(net::replaceDotDot("/..\\..\\x"), "/__\\__\\x");
    EXPECT_EQ(net::replaceDotDot("/a.b"), "/a.b");
}

// A device name counts in any path part, with or without an extension and across both slash kinds,
// while longer words ("console", "icon", "con_x") and the numbers "com10" or "lpt0" do not.
TEST(NetPaths, DeviceNamesAreRecognisedInAnyPart) {
    struct Case {
        const char* path;
        bool device;
    } cases[] = {
        {"/con", true},           {"/CON.txt", true},   {"/scene/aux.jpg", true},
        {"/nul/x.html", true},    {"/com1", true},      {"/LPT9.html", true},
        {"/prn", true},           {"/con .txt", true},  {"/conin$", true},
        {"/conout$.x", true},     {"/com\xB9", true},   {"/a\\aux\\b", true},
        {"/console.html", false}, {"/com10", false},    {"/lpt0", false},
        {"/index.html", false},   {"/icon.png", false}, {"/scene/con_x.jpg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(net::namesDevice(c.path), c.device);
    }
}

// Only html, htm and js are text pages, whose script lines run; css and txt keep a text type but
// pass unchanged. A bare "html" with no dot gets the octet-stream type.
TEST(NetPaths, ContentTypeFollowsTheExtension) {
    struct Case {
        const char* name;
        const char* type;
        bool text;
    } cases[] = {
        {"x.html", "text/html", true},
        {"x.HTM", "text/html", true},
        {"x.js", "application/javascript", true},
        {"x.css", "text/css", false},
        {"x.jpg", "image/jpeg", false},
        {"x.png", "image/png", false},
        {"x.gif", "image/gif", false},
        {"x.txt", "text/plain", false},
        {"x.json", "application/json", false},
        {"x.exe", "application/octet-stream", false},
        {"html", "application/octet-stream", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(net::contentType(c.name), c.type);
        EXPECT_EQ(net::isTextPage(c.name), c.text);
    }
}

// Entries are split at ";" with spaces around them dropped; an entry ending in "." matches as a
// prefix, any other entry must equal the address, and "*" lets everyone in. An empty list, or one
// made of separators only, refuses every peer.
TEST(NetAllowList, AddressesPrefixesAndStar) {
    struct Case {
        const char* list;
        const char* address;
        bool allowed;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.10", false},
        {"192.168.1.", "192.168.1.42", true},
        {"192.168.1.", "192.168.10.4", false},
        {"127.0.0.1; 192.168.1.7", "192.168.1.7", true},
        {"*", "10.1.2.3", true},
        {"", "127.0.0.1", false},
        {"10.0.0.1", "127.0.0.1", false},
        {";;", "127.0.0.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + c.address);
        EXPECT_EQ(net::peerAllowed(c.list, c.address), c.allowed);
    }
}

// --- requests ---

TEST_F(Server, TheRootServesIndexHtmlAsATextPage) {
    // The capture is opened before the request so it holds the log lines the connection writes.
    LogCapture log;
    std::string answer = request("GET / HTTP/1.0\r\n\r\n");
    // A text page's head carries, in this order, the framing, referrer and script-origin headers
    // besides type, nosniff and no-store.
    EXPECT_EQ(headOf(answer), "HTTP/1.0 200 OK\r\nServer: Zelt Embedded Server\r\nContent-Type: text/html\r\n"
                              "X-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\n"
                              "Content-Security-Policy: default-src 'self'; frame-ancestors 'none'\r\n"
                              "X-Frame-Options: DENY\r\nReferrer-Policy: no-referrer\r\n");
    EXPECT_EQ(bodyOf(answer), "<p>home</p>\n");
    // Successful requests log under the "Network" unit with the "]" prefix; failures use "?" (see
    // the 404 test).
    EXPECT_TRUE(logged(log, "]Network:")) << "the unit of the server's lines";
    // The log names the full path of the file that was served, with the root as its prefix.
    EXPECT_TRUE(logged(log, ">text [" + root + "/index.html]"));
}

// The body is a fixed text: a request's bytes reflected into an answer of the
// server's own origin would be a page of the attacker's making. The log names
// the file.
TEST_F(Server, RequestsThatFindNoFileAreAnswered404WithAFixedBody) {
    // fileName is the path after decoding, lower-casing and joining with the root, as the error
    // line shows it.
    struct Case {
        const char* request;
        std::string fileName; // what the log names
    } cases[] = {
        {"GET /?a=1 HTTP/1.0", root + "/"}, // the query is cut after "/" became "/index.html" or not
        {"GET /missing.html", root + "/missing.html"},
        {"GET /Missing.HTML", root + "/missing.html"},
        {"GET /con HTTP/1.0", root + "/con"},
        {"GET /scene/aux.jpg", root + "/scene/aux.jpg"},
        {"GET /c:/windows/win.ini", root + "/c:/windows/win.ini"},
        {"GET index.html", root + "index.html"}, // not under the root's folder
        {"GET /a%00b.html", root + "/a b.html"},
        {"GET /%3Cscript%20src=//elsewhere/x.js%3E%3C/script%3E.html HTTP/1.1",
         root + "/<script src=//elsewhere/x.js></script>.html"},
        {"GET /x.html%3Cb%3E", root + "/x.html<b>"},
    };
    // A new capture per case, so each case's log line is checked on its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        LogCapture log;
        std::string answer = request(std::string(c.request) + "\r\n");
        // A 404 head carries only type and nosniff, without the page headers of a text page.
        EXPECT_EQ(headOf(answer), "HTTP/1.0 404 Not Found\r\nServer: Zelt Embedded Server\r\n"
                                  "Content-Type: text/plain\r\nX-Content-Type-Options: nosniff\r\n");
        EXPECT_EQ(bodyOf(answer), "FILE NOT FOUND");
        EXPECT_TRUE(logged(log, "?Network:"));
        EXPECT_TRUE(logged(log, ">NETWORK ERROR : FILE NOT FOUND [" + c.fileName + "]"));
    }
}

TEST_F(Server, DotDotInTheRequestLooksUnderTheUnderscoreFolder) {
    // Both the literal and the percent-encoded dot pair are decoded before the ".." rule, so both
    // reach the "__" folder.
    EXPECT_EQ(bodyOf(request("GET /a/../b.html\r\n")), "under a\n");
    EXPECT_EQ(bodyOf(request("GET /a/%2e%2e/b.html\r\n")), "under a\n");
}

// The file "secret.txt" lies in the temporary folder, one level above the web root.
TEST_F(Server, NoByteOutsideTheWebRootIsServed) {
    // A secret beside the web root and above it; every escape stays a 404.
    std::ofstream(dir.path() + "secret.txt") << "SECRET";
    // Because root has no trailing slash, root + "x.txt" is "webrootx.txt" beside the root; the
    // case "x.txt" (no leading slash) would join to exactly this name and must still be refused.
    std::ofstream(root + "x.txt") << "SECRET"; // a sibling whose name starts like the root
    const char* escapes[] = {
        "/../secret.txt",       "/..\\secret.txt",      "/%2e%2e/secret.txt",
        "/%2E%2E%2Fsecret.txt", "/..%5csecret.txt",     "/%2e%2e%5csecret.txt",
        "/.%2e/secret.txt",     "/..%00/secret.txt",    "x.txt",
        "%2e%2e/secret.txt",    "/....//secret.txt",    "/%252e%252e/secret.txt",
        "/./../secret.txt",     "/...\\..\\secret.txt", "/secret.txt%00.html",
    };
    // Every variant, whether encoded, doubled, mixed slashes or with a NUL, must answer 404 and
    // must not contain the secret's text.
    for (const char* path : escapes) {
        SCOPED_TRACE(path);
        std::string answer = request(std::string("GET ") + path + " HTTP/1.0\r\n");
        EXPECT_FALSE(contains(answer, "SECRET")) << answer;
        EXPECT_EQ(answer.compare(0, 12, "HTTP/1.0 404"), 0) << answer;
    }
    // A 300-character name must still give the fixed 404 body rather than some other answer.
    std::string longName = "/" + std::string(300, 'a') + ".html";
    std::string answer = request("GET " + longName + "\r\n");
    EXPECT_EQ(answer.compare(0, 12, "HTTP/1.0 404"), 0);
    EXPECT_EQ(bodyOf(answer), "FILE NOT FOUND");
}

TEST_F(Server, ScriptLinesOfTextPagesAreReplacedByTheirValues) {
    // Only lines starting with "### " (with the blank) run: "###getlock()" and the empty "### "
    // are kept as text. A script line's value replaces the whole line, its CRLF or LF included, so
    // "###  [x]\r\n" becomes just "x" and "b" follows directly.
    page("lock.html", "a\n### getlock()\n###getlock()\n### \n###  [x]\r\nb\r\n### [last]");
    // With the lock on, getlock() yields "1", the value seen in the expected body.
    host.lock = true;
    EXPECT_EQ(bodyOf(request("GET /lock.html\r\n")), "a\n1###getlock()\n### \nxb\r\nlast");
    // .js pages run their script lines; other files pass unchanged.
    page("s.js", "var l=\n### getlock()\n;\n");
    page("s.css", "### getlock()\n");
    // The .js script line is replaced by "1" and its newline dropped, so ";" follows at once.
    EXPECT_EQ(bodyOf(request("GET /s.js\r\n")), "var l=\n1;\n");
    EXPECT_EQ(bodyOf(request("GET /s.css\r\n")), "### getlock()\n");
}

TEST_F(Server, LongPageLinesAreTakenInPiecesOf4095Bytes) {
    // The line is 7 + 5000 + 1 = 5008 bytes, more than one 4095-byte piece.
    std::string longLine = "### [x]" + std::string(5000, 'y') + "\n";
    page("long.html", longLine);
    // The first piece is a script line that runs into trouble; the rest is text.
    std::string body = bodyOf(request("GET /long.html\r\n"));
    // The first 4095 bytes are one script line that yields a single character; the remaining 5008
    // - 4095 = 913 bytes pass as text, so the body is 914 bytes.
    EXPECT_EQ(body.size(), 1u + (longLine.size() - 4095));
    EXPECT_EQ(body.substr(1), longLine.substr(4095));
}

TEST_F(Server, BinaryFilesPassUnchangedWithTheirType) {
    // The explicit length keeps the NUL byte inside the string, which a plain C string would end
    // at.
    std::string bytes("\xFF\xD8\r\n\0### getlock()\n\x01", 18);
    page("scene/x.jpg", bytes);
    std::string answer = request("GET /scene/x.jpg HTTP/1.0\r\n");
    // A binary file gets no framing, referrer or script-origin headers.
    EXPECT_EQ(headOf(answer),
              "HTTP/1.0 200 OK\r\nServer: Zelt Embedded Server\r\nContent-Type: image/jpeg\r\n"
              "X-Content-Type-Options: nosniff\r\n");
    EXPECT_EQ(bodyOf(answer), bytes);
}

TEST_F(Server, LargeFilesAreStreamedWhole) {
    // 3 MB plus 17 bytes, so the size is not a multiple of any power-of-two chunk size.
    std::string big(3 * 1024 * 1024 + 17, 'z');
    // A different byte every 4096 bytes makes a lost, doubled or reordered chunk change the body;
    // i/4096 wraps when cast to char, which is fine for a marker.
    for (size_t i = 0; i < big.size(); i += 4096)
        big[i] = static_cast<char>(i / 4096);
    page("big.png", big);
    EXPECT_EQ(bodyOf(request("GET /big.png\r\n")), big);
}

TEST_F(Server, TheQuerySetsHttpVariablesAfterEmptyingTheOldOnes) {
    // http_old and http_name come from an earlier request and must be emptied; "other" lacks the
    // http_ prefix and must be left alone.
    script.variables().set("http_old", "stale");
    script.variables().set("http_name", "old");
    script.variables().set("other", "kept");
    page("x.html", "### get([http_name])\n");
    LogCapture log;
    // "flag" has no "=" and sets no variable; "A%20B" is decoded before it is stored.
    std::string answer = request("GET /x.html?name=A%20B&flag&key=" + kKey + " HTTP/1.0\r\n");
    EXPECT_EQ(bodyOf(answer), "A B");
    StrMap& v = script.variables();
    // httprequest keeps the raw query, still encoded and with the key.
    EXPECT_STREQ(v.get("httprequest"), ("name=A%20B&flag&key=" + kKey).c_str());
    EXPECT_STREQ(v.get("http_name"), "A B");
    EXPECT_EQ(v.get("http_flag"), nullptr);
    // Old http_ variables are emptied, not removed: get() returns "" rather than null.
    EXPECT_STREQ(v.get("http_old"), "");
    EXPECT_STREQ(v.get("other"), "kept");
    // The logged query shows the key's value as "*".
    EXPECT_TRUE(logged(log, ">/x.html [name=A%20B&flag&key=*]"));

    // "+" becomes a blank, an encoded "=" or "&" in a name or value stays as data after decoding,
    // and "=e" with no name stores into "http_".
    request("GET /x.html?key=" + kKey + "&scene=3&do=go+on&a%3Db=c%26d&=e\r\n");
    EXPECT_STREQ(v.get("http_scene"), "3");
    EXPECT_STREQ(v.get("http_do"), "go on");
    EXPECT_STREQ(v.get("http_a=b"), "c&d");
    EXPECT_STREQ(v.get("http_"), "e");
    // Names of the first request that this one lacks are emptied again.
    EXPECT_STREQ(v.get("http_name"), "");
}

// A page of another site can make the browser send any query; only the
// server's key makes one act.
TEST(NetKey, OnlyTheExactKeyIsCarried) {
    // A key of 32 hex digits, the length newKey() produces.
    const std::string key = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    struct Case {
        std::string query;
        bool carried;
    } cases[] = {
        {"key=" + key, true},
        {"do=lock&v=1&key=" + key, true},
        {"key=" + key + "&do=lock", true},
        {"key=wrong&key=" + key, true},                              // one right parameter is enough
        {"k%65y=" + key, true},                                      // the name decoded
        {"key=" + key.substr(0, 10) + "%35" + key.substr(11), true}, // the value decoded: "5"
        {"key=" + key.substr(0, 10) + "%36" + key.substr(11), false},
        {"", false},
        {"do=lock&v=1", false},
        {"key=", false},
        {"key", false},
        {"key=" + key.substr(0, 31), false}, // a prefix
        {"key=" + key.substr(1), false},     // a suffix
        {"key=" + key + "0", false},         // longer
        {"key=" + key + "+", false},         // a trailing blank
        {"key=" + std::string(32, '0'), false},
        {"KEY=" + key, false},                           // names keep their case
        {"key=0F1E2D3C4B5A69788796A5B4C3D2E1F0", false}, // and values too
        {"keys=" + key, false},
        {"xkey=" + key, false},
        {"key=" + key.substr(0, 16) + "&" + key.substr(16), false},
        {"http_key=" + key, false},
    };
    // A parameter carries the key only when its decoded name is exactly "key" (case kept) and its
    // decoded value equals the key byte for byte; a single such parameter is enough wherever it
    // stands.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(net::queryCarriesKey(c.query, key), c.carried);
    }
    // An empty server key matches nothing, not even an empty value.
    EXPECT_FALSE(net::queryCarriesKey("key=", ""));
    // hideKey replaces with "*" the value of every parameter whose decoded name is "key", up to
    // the next "&"; names without "=" and names that only resemble "key" stay as written.
    const struct {
        const char* query;
        const char* shown;
    } hidden[] = {
        {"", ""},
        {"do=lock", "do=lock"},
        {"key=abc", "key=*"},
        {"do=lock&key=abc&x=1", "do=lock&key=*&x=1"},
        {"k%65y=abc&key=", "k%65y=*&key=*"},
        {"keys=abc&KEY=abc&key", "keys=abc&KEY=abc&key"},
        {"&&key=a=b&", "&&key=*&"},
    };
    for (const auto& h : hidden)
        EXPECT_EQ(net::hideKey(h.query), h.shown) << h.query;
    EXPECT_FALSE(net::queryCarriesKey("key", ""));
    EXPECT_FALSE(net::queryCarriesKey("", ""));
}

TEST(NetKey, NewKeysAre128RandomBitsInHexadecimal) {
    // Two calls must give different keys; the hex digits must be lower case.
    std::string a = net::newKey(), b = net::newKey();
    ASSERT_EQ(a.size(), 2u * net::KEY_BYTES);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    EXPECT_EQ(b.find_first_not_of("0123456789abcdef"), std::string::npos) << b;
    EXPECT_NE(a, b);
    EXPECT_NE(a, std::string(32, '0'));
}

TEST_F(Server, AQueryActsOnlyWithTheKeyAndIsOtherwiseServedWithAWarning) {
    // The page shows the lock, then http_do, then the raw query, separated by "/", so one body
    // tells whether the query was taken.
    page("x.html", "<p>\n### strcat(getlock(),[/],get([http_do]),[/],get([httprequest]))\n</p>\n");
    struct Case {
        std::string query;
        bool acts;
    } cases[] = {
        {"do=lock&key=" + kKey, true},
        {"key=" + kKey + "&do=lock", true},
        {"do=lock", false},
        {"do=lock&key=", false},
        {"do=lock&key", false},
        {"do=lock&key=" + kKey.substr(0, 16), false},
        {"do=lock&key=" + kKey.substr(0, 31), false},
        {"do=lock&key=" + kKey + "ff", false},
        {"do=lock&key=ffeeddccbbaa99887766554433221100", false},
        {"do=lock&KEY=" + kKey, false},
        {"do=lock&httpkey=" + kKey, false},
    };
    // A page that changes the lock only when http_do is "lock", checked after each case.
    page("y.html", "### if(equal(get([http_do]),[lock]),[setlock([1])])\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // Both the lock and http_do are reset so each case starts with the same state.
        host.lock = false;
        // A stale value shows whether a refused query still empties the old http_ variables.
        script.variables().set("http_do", "stale");
        LogCapture log;
        std::string answer = request("GET /x.html?" + c.query + " HTTP/1.0\r\n");
        EXPECT_TRUE(contains(headOf(answer), "HTTP/1.0 200 OK")) << answer;
        // A refused query is still served, but as if it were empty: http_do and httprequest are
        // both "", giving "0//".
        std::string want = c.acts ? "<p>\n0/lock/" + c.query + "</p>\n" : std::string("<p>\n0//</p>\n");
        EXPECT_EQ(bodyOf(answer), want);
        EXPECT_STREQ(script.variables().get("http_do"), c.acts ? "lock" : "");
        // The warning and the usual query log line exclude each other: one for refused queries,
        // the other for accepted ones.
        EXPECT_EQ(logged(log, ">NETWORK ERROR : QUERY WITHOUT KEY IGNORED [/x.html]"), !c.acts);
        EXPECT_EQ(logged(log, ">/x.html ["), c.acts);
        EXPECT_FALSE(logged(log, kKey)) << "the key never reaches the log";

        // A bare LF ends the request line too.
        request("GET /y.html?" + c.query + "\n");
        EXPECT_EQ(host.lock, c.acts) << "a page acting on the query";
    }
}

TEST_F(Server, ARequestWithoutAQueryIsServedWithoutAWarning) {
    // An empty query after "?" counts as no query and brings no warning.
    for (const char* path : {"/x.html", "/x.html?"}) {
        SCOPED_TRACE(path);
        page("x.html", "### get([httpkey])\n");
        LogCapture log;
        // The page reads httpkey, which the connection fills from context.key.
        EXPECT_EQ(bodyOf(request(std::string("GET ") + path + "\n")), kKey) << "the pages read the key";
        EXPECT_FALSE(logged(log, "QUERY WITHOUT KEY"));
    }
}

TEST_F(Server, WithoutAKeyNoQueryActs) {
    // With no key set, no query can match, so every query is refused with the warning.
    context.key.clear();
    page("x.html", "### get([http_a])\n");
    LogCapture log;
    EXPECT_EQ(bodyOf(request("GET /x.html?a=1&key=\n")), "");
    EXPECT_TRUE(logged(log, ">NETWORK ERROR : QUERY WITHOUT KEY IGNORED [/x.html]"));
}

// Two own variables must survive, with their values, however many http_ names arrive.
TEST_F(Server, AFloodOfNewQueryNamesDoesNotGrowTheVariablesForGood) {
    StrMap& v = script.variables();
    v.set("kept", "1");
    v.set("zz", "2");
    // Twenty requests of 100 new names each, 2000 names in all, each carrying the key so the names
    // are stored.
    for (int i = 0; i < 20; ++i) {
        std::string query = "&key=" + kKey;
        for (int k = 0; k < 100; ++k)
            query += "&n" + std::to_string(i) + "_" + std::to_string(k) + "=x";
        request("GET /index.html?" + query.substr(1) + "\n");
    }
    // The bound allows the two own variables, three more, HTTP_VARIABLES_KEPT older names and the
    // 100 of the last request, so most of the 2000 names must be gone.
    EXPECT_LE(v.getCount(), 2 + 3 + net::HTTP_VARIABLES_KEPT + 100);
    EXPECT_STREQ(v.get("kept"), "1");
    EXPECT_STREQ(v.get("zz"), "2");
    request("GET /index.html?n19_5=y&key=" + kKey + "\n");
    EXPECT_STREQ(v.get("http_n19_5"), "y");
    // An older name from the last flood may be removed or emptied; both count as "".
    EXPECT_EQ(v.get("http_n19_6") ? std::string(v.get("http_n19_6")) : std::string(), "");
}

TEST_F(Server, OnlyTheFirstLineOfAnHttpConnectionIsAnswered) {
    // No peerFinished here: the blank line ends the header on its own.
    CConnection c(os::NO_SOCKET, context, 0);
    std::string lines =
        "GET /a/__/b.html HTTP/1.0\r\nGET /index.html HTTP/1.0\r\nHost: 127.0.0.1:8888\r\n\r\n";
    c.receive(lines.data(), lines.size());
    std::string answer = c.takeOutput();
    // The body is the first line's file; the second GET line is read as a header and never served.
    EXPECT_EQ(bodyOf(answer), "under a\n");
    EXPECT_FALSE(contains(answer, "home"));
    EXPECT_TRUE(c.requestDone());
    // Three non-empty lines were read: the request line, the second GET and Host.
    EXPECT_EQ(c.lines(), 3);
}

// --- line splitting and telnet ---

TEST_F(Server, TelnetGreetsThenAnswersEveryLine) {
    // A first line starting with "Zelt" opens the telnet console.
    CConnection c(os::NO_SOCKET, context, 0);
    std::string in = "Zelt client\r\ngetlock()\r\nsetlock([1]);getlock()\n";
    c.receive(in.data(), in.size());
    // Every later line is answered with its value and CRLF; "setlock([1]);getlock()" answers only
    // once, with "1", the value of the last statement.
    EXPECT_EQ(c.takeOutput(), "Welcome to Zelt Telnet\r\n0\r\n1\r\n");
    EXPECT_FALSE(c.webMode());
    EXPECT_FALSE(c.requestDone());
}

TEST_F(Server, LinesAreSplitAtLineFeedsAndCarriageReturns) {
    struct Case {
        std::vector<std::string> chunks;
        std::string answers;
    } cases[] = {
        {{"[a]\n"}, "a\r\n"},
        {{"[a]\r\n[b]\r\n"}, "a\r\nb\r\n"},
        {{"[a]\n\n\r\n\r[b]\n"}, "a\r\nb\r\n"}, // empty lines are never handled
        {{"[a]\rjunk\n"}, "a\r\n"},             // a carriage return before the line feed ends the line
        {{"[a]\r"}, ""},                        // no line feed: no complete line yet
        {{"[a", "b]\r", "\n[c]"}, "ab\r\n"},    // lines across reads; the rest waits
        {{"[a]\r", "\n", "\r\n[b]\n"}, "a\r\nb\r\n"},
        {{std::string("[a\0b]\n", 6)}, "ab\r\n"}, // NUL bytes are dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        CConnection conn(os::NO_SOCKET, context, 0);
        // The greeting is sent and discarded first, so the chunks are read as telnet lines.
        conn.receive("Zelt\n", 5);
        conn.takeOutput();
        for (const std::string& chunk : c.chunks)
            conn.receive(chunk.data(), chunk.size());
        // Each non-empty line's value is answered with CRLF; a part without LF waits in the
        // buffer.
        EXPECT_EQ(conn.takeOutput(), c.answers);
    }
}

// Neither a request nor a telnet greeting: nothing is served, so the place is
// given back at once. A "Zelt" line that is an HTTP request line comes from a
// web page, whose body must not become telnet lines.
TEST_F(Server, AnyOtherFirstLineGetsNothingAndClosesTheConnection) {
    // The first line is checked with case kept: "get", "zelt" and a bare "GET" do not count, and a
    // "Zelt" line that ends in an HTTP version is refused too.
    for (const char* first : {"HELO\r\n", "get / HTTP/1.0\n", "POST / HTTP/1.0\n", "zelt\n", "GET\n",
                              "Zelt / HTTP/1.1\r\n", "Zelt /x HTTP/1.0\n", "Zelt HTTP/1.1\n"}) {
        SCOPED_TRACE(first);
        CConnection c(os::NO_SOCKET, context, 0);
        // The telnet greeting and setlock after the refused first line show that nothing more is
        // read.
        std::string in = std::string(first) + "Zelt\nsetlock([1])\n";
        c.receive(in.data(), in.size());
        EXPECT_EQ(c.takeOutput(), "");
        EXPECT_TRUE(c.closing());
        EXPECT_FALSE(host.lock) << "nothing after the first line ran";
    }
    // Anything after "Zelt" that is not a request line's form still opens telnet, "ZeltHTTP/1.1"
    // included.
    for (const char* telnet : {"Zelt\n", "Zelt client\r\n", "ZeltHTTP/1.1\n", "Zelt telnet 1.0\n"}) {
        SCOPED_TRACE(telnet);
        CConnection c(os::NO_SOCKET, context, 0);
        c.receive(telnet, std::strlen(telnet));
        EXPECT_EQ(c.takeOutput(), "Welcome to Zelt Telnet\r\n");
        EXPECT_FALSE(c.closing());
    }
}

TEST_F(Server, ALineOver8KBClosesTheConnection) {
    // 8 KB is 8192 bytes, the longest line allowed.
    std::string line(8 * 1024, 'x');
    {
        CConnection c(os::NO_SOCKET, context, 0);
        // "[" + 8190 + "]" makes exactly 8192 bytes, just within the limit.
        std::string ok = "Zelt\n[" + std::string(8 * 1024 - 2, 'x') + "]\n";
        c.receive(ok.data(), ok.size());
        EXPECT_FALSE(c.closing());
    }
    {
        CConnection c(os::NO_SOCKET, context, 0);
        // 8193 bytes before the LF: one byte over, so the connection closes.
        std::string in = "Zelt\n" + line + "x\n";
        c.receive(in.data(), in.size());
        EXPECT_TRUE(c.closing());
    }
    {
        CConnection c(os::NO_SOCKET, context, 0);
        // The limit is checked as bytes arrive, not only when a line ends: 8192 waiting bytes are
        // still allowed, and the 8193rd closes before any LF.
        c.receive(line.data(), line.size());
        EXPECT_FALSE(c.closing()) << "8 KB waiting for its line feed";
        c.receive("x", 1);
        EXPECT_TRUE(c.closing());
    }
}

TEST_F(Server, MoreThan1MBUnsentClosesWithAWarning) {
    CConnection c(os::NO_SOCKET, context, 0);
    // The greeting opens telnet so queue() is used on a live connection.
    c.receive("Zelt\n", 5);
    LogCapture log;
    std::string block(64 * 1024, 'l');
    // 17 blocks of 64 KB are 1088 KB, more than 1 MB; the loop stops as soon as the connection
    // starts closing.
    for (int i = 0; i < 17 && !c.closing(); ++i)
        c.queue(block);
    EXPECT_TRUE(c.closing());
    EXPECT_TRUE(logged(log, "?Network:"));
    EXPECT_TRUE(logged(log, ">NETWORK ERROR [output overflow]"));
    EXPECT_TRUE(logged(log, ">Socket Closing"));
    // Once closing, queue() adds nothing, so the unsent count must stay the same.
    size_t before = c.unsent();
    c.queue("more");
    EXPECT_EQ(c.unsent(), before) << "a closing connection queues nothing";
}

TEST_F(Server, ScriptsRunWithoutAnInterpreterAnswerQuestionMarks) {
    // A context with no interpreter: every script line, from telnet or from a page, answers "?".
    NetContext none;
    none.webRoot = root;
    page("q.html", "### getlock()\n");
    CConnection c(os::NO_SOCKET, none, 0);
    // 15 is the length of "Zelt\ngetlock()\n".
    c.receive("Zelt\ngetlock()\n", 15);
    EXPECT_EQ(c.takeOutput(), "Welcome to Zelt Telnet\r\n?\r\n");
    CConnection w(os::NO_SOCKET, none, 0);
    // 16 is the length of "GET /q.html?x=1\n"; the request is answered once it is complete, even
    // with no blank line after it.
    w.receive("GET /q.html?x=1\n", 16);
    EXPECT_EQ(bodyOf(w.takeOutput()), "?");
}

// --- the server over sockets ---

class LiveServer : public Server {
  protected:
    CSettings settings;
    std::unique_ptr<CNetwork> network;
    // Clock in milliseconds handed to poll(); tests move it forward to reach timeouts without
    // waiting.
    unsigned now = 1000;

    void start(const char* allow = nullptr) {
        settings.SET("network/enabled", "1");
        // Port 0 lets the system pick a free port; port() reports the one used.
        settings.SET("network/port", "0");
        if (allow) settings.SET("network/allow", allow);
        network.reset(new CNetwork(&settings, &script, root));
        ASSERT_TRUE(network->listening());
        // Sends log lines to the server so telnet connections receive them.
        logSetNetworkSink(CNetwork::logSink, network.get());
    }
    void TearDown() override {
        // The log hook is removed before the server it points to is destroyed, so no later log
        // line reaches a deleted object.
        logSetNetworkSink(nullptr, nullptr);
        network.reset();
    }
    // Polls a few frames (each a little later) so the sockets can move.
    void frames(int n = 5) {
        for (int i = 0; i < n; ++i) {
            // Each poll is 10 ms later on the clock; the short real sleep lets the sockets move
            // between polls.
            network->poll(now += 10);
            os::sleepMs(2);
        }
    }
    std::string get(const std::string& request) {
        // Every call opens a new client connection, sends once and reads until the server closes.
        TestClient client(network->port());
        EXPECT_TRUE(client.connected());
        client.send(request);
        std::string answer;
        // At most 200 frames, so a server that never closes cannot hang the test.
        for (int i = 0; i < 200 && !client.closedByServer(); ++i) {
            frames(1);
            answer += client.receive();
        }
        // A last receive picks up bytes that arrived with the close.
        return answer + client.receive();
    }
};

TEST_F(LiveServer, DisabledOpensNoSocket) {
    settings.SET("network/enabled", "0");
    CNetwork off(&settings, &script, root);
    EXPECT_FALSE(off.listening());
    EXPECT_EQ(off.port(), 0);
    // A server that is not listening has nothing to poll.
    off.poll(); // does nothing
}

TEST_F(LiveServer, APortInUseLeavesTheServerOffWithAWarning) {
    start();
    CSettings other;
    other.SET("network/enabled", "1");
    // The second server asks for the port the first one already holds.
    other.SET("network/port", std::to_string(network->port()).c_str());
    LogCapture log;
    CNetwork second(&other, &script, root);
    EXPECT_FALSE(second.listening());
    EXPECT_NE(second.lastError(), 0);
    // The error line carries the same code that lastError() reports.
    EXPECT_TRUE(logged(log, ">NETWORK ERROR [bind() (" + std::to_string(second.lastError()) + ")]"));
}

TEST_F(LiveServer, ServesARequestAndClosesAfterTheAnswer) {
    start();
    LogCapture log;
    std::string answer = get("GET / HTTP/1.0\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(bodyOf(answer), "<p>home</p>\n");
    EXPECT_TRUE(logged(log, "]Network:"));
    EXPECT_TRUE(logged(log, ">Socket Connected"));
    EXPECT_TRUE(logged(log, ">Socket Closing"));
    frames(2);
    // After the answer is sent the connection is dropped within a couple of frames.
    EXPECT_EQ(network->connectionCount(), 0);
}

TEST_F(LiveServer, TheServerDrawsAKeyOfItsOwnForThePagesAndTheQueries) {
    start();
    // The server draws its own key with newKey() and does not use the fixture's kKey.
    std::string key = network->key();
    ASSERT_EQ(key.size(), 2u * net::KEY_BYTES);
    EXPECT_NE(key, kKey);
    // The key is put into httpkey as the server starts, before any request.
    EXPECT_STREQ(script.variables().get("httpkey"), key.c_str()) << "set as the server starts";
    page("k.html", "### strcat(get([httpkey]),[ ],get([http_do]))\n");
    // A query with the fixture's key is refused, so http_do stays empty and only the key and a
    // blank come back.
    EXPECT_EQ(bodyOf(get("GET /k.html?do=x&key=" + kKey + "\n")), key + " ")
        << "the fixture's key is not this one";
    EXPECT_EQ(bodyOf(get("GET /k.html?do=x&key=" + key + "\n")), key + " x");
    // A second server on the same settings draws another key.
    CNetwork other(&settings, &script, root);
    EXPECT_NE(other.key(), key) << "every server draws its own";
}

TEST_F(LiveServer, ALargeFileTakesAsManyFramesAsTheSocketNeeds) {
    start();
    std::string big(2 * 1024 * 1024, 'b');
    page("big.gif", big);
    // A 2 MB body needs many polls; get() keeps polling until the server closes.
    std::string answer = get("GET /big.gif\n");
    EXPECT_EQ(bodyOf(answer).size(), big.size());
}

TEST_F(LiveServer, TelnetReceivesValuesAndEveryLogLine) {
    start();
    TestClient client(network->port());
    client.send("Zelt\r\n");
    frames();
    // The greeting comes after the first line, within a few frames.
    EXPECT_EQ(client.receive(100), "Welcome to Zelt Telnet\r\n");
    client.send("getlock()\r\nprint([hello])\r\nnosuch()\r\n");
    frames();
    std::string got = client.receive(100);
    // getlock() answers "0" first, since the lock starts off.
    EXPECT_EQ(got.compare(0, 3, "0\r\n"), 0) << got;
    // A log line written by the script's own run comes before its value; the
    // interpreter's warnings reach the console too.
    ASSERT_TRUE(contains(got, ">script => [hello]\r\n"));
    // print() writes a log line, which the sink sends to telnet before the value "ok" of the same
    // line.
    EXPECT_LT(got.find(">script => [hello]\r\n"), got.find("\r\nok\r\n"));
    EXPECT_TRUE(contains(got, ">SCRIPT ERROR : COMMAND NOT FOUND [nosuch]\r\n"));
    // An unknown command logs two script errors and answers "?".
    EXPECT_TRUE(contains(got, ">SCRIPT ERROR : NULL RETURNED [nosuch()]\r\n?\r\n"));
    // A log line from any unit reaches telnet with its "]" prefix and unit.
    logInfo("Zelt:1", "from elsewhere");
    frames();
    EXPECT_EQ(client.receive(100), "]Zelt:1>from elsewhere\r\n");
}

TEST_F(LiveServer, PeersOffTheAllowListAreClosedAtAccept) {
    start("10.0.0.1;192.168.");
    LogCapture log;
    TestClient client(network->port());
    frames();
    // The refused client is closed without ever holding a place.
    EXPECT_TRUE(client.closedByServer(500));
    EXPECT_EQ(network->connectionCount(), 0);
    EXPECT_TRUE(logged(log, "?Network:"));
    EXPECT_TRUE(logged(log, ">NETWORK ERROR : PEER REFUSED [127.0.0.1]"));
    // A refused peer is logged only as refused, never as connected.
    EXPECT_FALSE(logged(log, "Socket Connected"));
}

TEST_F(LiveServer, APeerThatLeavesIsLetGoAfterItsAnswer) {
    start();
    {
        // A client that connects and says nothing holds one place until it leaves.
        TestClient quiet(network->port());
        frames();
        EXPECT_EQ(network->connectionCount(), 1);
    }
    frames();
    // The client left when its scope ended; the server notices the close on its next frames.
    EXPECT_EQ(network->connectionCount(), 0) << "a connect-and-leave holds no place";

    TestClient halfClosed(network->port());
    halfClosed.send("GET /index.html HTTP/1.0\r\n\r\n");
    // Half-closed: the client sends no more but can still read, and must get the whole answer.
    halfClosed.shutdownSend();
    std::string answer;
    // At most 50 frames, so a server that never closes cannot hang the test.
    for (int i = 0; i < 50 && !halfClosed.closedByServer(); ++i) {
        frames(1);
        answer += halfClosed.receive();
    }
    EXPECT_EQ(bodyOf(answer + halfClosed.receive()), "<p>home</p>\n");

    TestClient resetter(network->port());
    resetter.send("Zelt\r\n");
    frames();
    // A reset during telnet also frees the place.
    resetter.reset();
    frames();
    EXPECT_EQ(network->connectionCount(), 0);
}

TEST_F(LiveServer, AtThirtyTwoConnectionsTheOldestUndecidedMakesRoom) {
    start();
    std::vector<std::unique_ptr<TestClient>> clients;
    // One telnet connection first (never replaced), then silent ones.
    clients.emplace_back(new TestClient(network->port()));
    // Clients[0] becomes telnet; all later clients send nothing and stay undecided.
    clients[0]->send("Zelt\n");
    frames();
    for (int i = 1; i < net::CONNECTIONS_MAX; ++i) {
        clients.emplace_back(new TestClient(network->port()));
        frames(2);
    }
    // The server is full with CONNECTIONS_MAX places taken.
    EXPECT_EQ(network->connectionCount(), net::CONNECTIONS_MAX);
    clients.emplace_back(new TestClient(network->port()));
    frames(3);
    // clients[1] is the oldest undecided connection and is closed to admit the newcomer; the
    // telnet one is never chosen.
    EXPECT_TRUE(clients[1]->closedByServer(200)) << "the oldest silent connection gave way";
    EXPECT_FALSE(clients[0]->closedByServer(0));
    EXPECT_FALSE(clients.back()->closedByServer(0));
    // The newcomer is served.
    clients.back()->send("GET / HTTP/1.0\n\n");
    frames(3);
    EXPECT_EQ(bodyOf(clients.back()->receive(200)), "<p>home</p>\n");

    // Only telnet connections: a newcomer is accepted and closed at once.
    for (size_t i = 1; i < clients.size(); ++i)
        clients[i].reset();
    clients.resize(1);
    frames(3);
    for (int i = 1; i < net::CONNECTIONS_MAX; ++i) {
        clients.emplace_back(new TestClient(network->port()));
        clients.back()->send("Zelt\n");
        frames(2);
    }
    // Now every place holds a telnet connection, so none can be replaced.
    EXPECT_EQ(network->connectionCount(), net::CONNECTIONS_MAX);
    TestClient late(network->port());
    frames(3);
    // The newcomer itself is closed, while all telnet clients stay open.
    EXPECT_TRUE(late.closedByServer(200));
    for (auto& c : clients)
        EXPECT_FALSE(c->closedByServer(0));
}

TEST_F(LiveServer, AConnectionWithoutAFirstLineIsClosedAfterThirtySeconds) {
    start();
    TestClient slow(network->port());
    TestClient telnet(network->port());
    telnet.send("Zelt\n");
    frames();
    // A first line without LF: the connection stays undecided.
    slow.send("GET / HT");
    frames();
    EXPECT_FALSE(slow.closedByServer(0));
    // 30 seconds on the poll clock pass at once.
    now += 30000;
    frames();
    EXPECT_TRUE(slow.closedByServer(200));
    // A connection that started telnet has a first line and is not timed out.
    EXPECT_FALSE(telnet.closedByServer(0));
}

// --- the web: other origins, rebinding, reflection, framing ---

TEST(NetWeb, HostNamesServedAreAddressesLocalhostAndTheListedOnes) {
    // IPv4 needs four dotted numbers of 0 to 255 and an optional port of digits that must not be
    // empty; "localhost" and the listed names match with any letter case, and names in the list
    // are separated by blanks.
    struct Case {
        const char* host;
        const char* list;
        bool allowed;
    } cases[] = {
        {"127.0.0.1", "", true},
        {"127.0.0.1:8888", "", true},
        {"192.168.1.20:80", "", true},
        {"0.0.0.0", "", true},
        {"localhost", "", true},
        {"LocalHost:8888", "", true},
        {"zelt.lan", "zelt.lan", true},
        {"ZELT.lan:8888", "media.lan zelt.lan", true},
        {"evil.example", "", false}, // a name pointed at this machine: DNS rebinding
        {"evil.example:8888", "zelt.lan", false},
        {"zelt.lan.evil.example", "zelt.lan", false},
        {"zelt", "zelt.lan", false},
        {"127.0.0.1.evil.example", "", false},
        {"1.2.3", "", false},
        {"1.2.3.4.5", "", false},
        {"256.1.1.1", "", false},
        {"1234.1.1.1", "", false},
        {"127.0.0.1:", "", false},
        {"127.0.0.1:abc", "", false},
        {"127.0.0.1:123456", "", false},
        {"[::1]:8888", "", false},
        {"", "", false},
        {"localhost.", "", false},
        {"local host", "local host", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " / " + c.list);
        EXPECT_EQ(net::hostAllowed(c.host, c.list), c.allowed);
    }
}

TEST_F(Server, AForeignHostIsForbiddenAndGetsNoKey) {
    page("k.html", "### get([httpkey])\n");
    // The one extra host name these cases admit beside addresses and localhost.
    context.hosts = "zelt.lan";
    struct Case {
        std::string headers;
        bool served;
    } cases[] = {
        {"", true}, // no Host: an HTTP/1.0 client
        {"Host: 127.0.0.1:8888\r\n", true},
        {"host:localhost\r\n", true},
        {"HOST:  zelt.lan:8888 \r\n", true},
        {"Accept: */*\r\nHost: 192.168.1.7\r\nUser-Agent: x\r\n", true},
        {"Host: evil.example:8888\r\n", false},
        {"Host: evil.example\r\nX: 1\r\n", false},
        {"Host:\r\n", false},
        {"Host: localhost\r\nHost: evil.example\r\n",
         false}, // two Host lines: which one the browser meant is unclear
        {"X-Host: evil.example\r\n", true},
    };
    // Header names are matched with any case and blanks around the value are dropped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers);
        LogCapture log;
        // The query carries the key, so a served case shows the key in the body and a refused one
        // must not log the query.
        std::string answer = request("GET /k.html?do=1&key=" + kKey + " HTTP/1.1\r\n" + c.headers + "\r\n");
        if (c.served) {
            EXPECT_EQ(answer.compare(0, 17, "HTTP/1.0 200 OK\r\n"), 0) << answer;
            EXPECT_EQ(bodyOf(answer), kKey);
        } else {
            // A refused host gets the fixed 403 body, with only type and nosniff in the head.
            EXPECT_EQ(headOf(answer), "HTTP/1.0 403 Forbidden\r\nServer: Zelt Embedded Server\r\n"
                                      "Content-Type: text/plain\r\nX-Content-Type-Options: nosniff\r\n");
            EXPECT_EQ(bodyOf(answer), "FORBIDDEN");
            EXPECT_TRUE(logged(log, ">NETWORK ERROR : HOST REFUSED"));
            EXPECT_FALSE(logged(log, ">/k.html [")) << "the query did not act";
        }
    }
}

TEST_F(Server, AnswerWaitsForTheHeaderLinesWhichAreBounded) {
    {
        CConnection c(os::NO_SOCKET, context, 0);
        std::string head = "GET / HTTP/1.1\r\nHost: evil.example\r\n";
        // The Host line is refused only once the header has ended.
        c.receive(head.data(), head.size());
        EXPECT_EQ(c.takeOutput(), "") << "no answer before the empty line";
        // While still waiting for its header the connection counts as replaceable.
        EXPECT_TRUE(c.replaceable());
        c.receive("\r\n", 2);
        EXPECT_EQ(c.takeOutput().compare(0, 22, "HTTP/1.0 403 Forbidden"), 0);
        EXPECT_TRUE(c.requestDone());
    }
    {
        // 64 header lines are read; the 65th closes the connection unanswered.
        std::string head = "GET / HTTP/1.1\r\n";
        // Exactly HEADER_LINES_MAX header lines, which is still answered.
        for (int i = 0; i < net::HEADER_LINES_MAX; ++i)
            head += "X-" + std::to_string(i) + ": y\r\n";
        CConnection ok(os::NO_SOCKET, context, 0);
        std::string done = head + "\r\n";
        ok.receive(done.data(), done.size());
        EXPECT_EQ(bodyOf(ok.takeOutput()), "<p>home</p>\n");
        CConnection over(os::NO_SOCKET, context, 0);
        // One line more: closed at once, with no answer.
        std::string more = head + "X-last: y\r\n\r\n";
        over.receive(more.data(), more.size());
        EXPECT_TRUE(over.closing());
        EXPECT_EQ(over.takeOutput(), "");
    }
    {
        // After the request nothing more is read: a body of telnet-looking
        // lines runs nothing and is not even split.
        CConnection c(os::NO_SOCKET, context, 0);
        // The request is answered at the blank line; the bytes after it are not read as lines.
        std::string in = "GET / HTTP/1.1\r\n\r\nZelt\r\nsetlock([1])\r\n";
        c.receive(in.data(), in.size());
        // The line count after the first read serves as the baseline that 64 KB of line feeds must
        // not raise.
        int lines = c.lines();
        std::string body(64 * 1024, '\n');
        c.receive(body.data(), body.size());
        EXPECT_EQ(c.lines(), lines);
        EXPECT_FALSE(host.lock);
        EXPECT_FALSE(c.closing());
    }
}

TEST_F(Server, TextPagesForbidFramingAndOtherOriginsScripts) {
    page("s.js", "var x;\n");
    page("x.css", "p{}\n");
    struct Case {
        const char* path;
        bool textPage;
    } cases[] = {{"/", true}, {"/s.js", true}, {"/x.css", false}, {"/missing.html", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Only the head is checked; the headers are compared with their CRLFs so partial names
        // cannot match.
        std::string head = headOf(request(std::string("GET ") + c.path + " HTTP/1.0\r\n\r\n"));
        EXPECT_TRUE(contains(head, "\r\nX-Content-Type-Options: nosniff\r\n"));
        EXPECT_EQ(
            contains(head, "\r\nContent-Security-Policy: default-src 'self'; frame-ancestors 'none'\r\n"),
            c.textPage);
        EXPECT_EQ(contains(head, "\r\nX-Frame-Options: DENY\r\n"), c.textPage);
        EXPECT_EQ(contains(head, "\r\nReferrer-Policy: no-referrer\r\n"), c.textPage);
    }
}

// Paths are refused when a part ends in a dot or a blank, when a byte is a control character or
// non-ASCII, when a drive colon, no leading slash or a device name appears, or when the path is
// empty.
TEST(NetPaths, PathsWindowsWouldReadAsAnotherNameAreRefused) {
    struct Case {
        const char* path;
        bool acceptable;
    } cases[] = {
        {"/index.html", true},
        {"/scene/tunnel.jpg", true},
        {"/a\\b.html", true},
        {"/", true},
        {"/index.html.", false}, // Windows drops the dot: another name is opened
        {"/index.html ", false},
        {"/scene./x.jpg", false},
        {"/scene /x.jpg", false},
        {"/a/__.", false},
        {"/com\xB9", false}, // a superscript digit in a code page where it names a device
        {"/com\xC2\xB9.txt", false},
        {"/caf\xC3\xA9.html", false},
        {"/a\rb.html", false},
        {"/a\x7F.html", false},
        {"/c:/x", false},
        {"x.html", false},
        {"", false},
        {"/aux", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(net::pathAcceptable(c.path), c.acceptable);
    }
}

TEST_F(Server, RequestTextInTheLogCannotForgeLinesOrReachTerminalsAsEscapes) {
    // Bytes below 0x20 and 0x7F become "\x" with two upper-case hex digits; printable bytes, "["
    // and "\" included, are kept.
    EXPECT_EQ(net::printable("a\r\nb\x1b[2J\x7F\tc"), "a\\x0D\\x0Ab\\x1B[2J\\x7F\\x09c");
    EXPECT_EQ(net::printable("C:\\zelt\\data"), "C:\\zelt\\data");
    LogCapture log;
    // Encoded CR, LF and ESC in both path and query must reach the log only escaped.
    request("GET /a%0D%0A]Zelt:1>forged%1B[2J.html?x=%0D%0A&key=" + kKey + " HTTP/1.0\r\n\r\n");
    request("GET /b%0A!Zelt:2>forged?x=1 HTTP/1.0\r\n\r\n");
    // No captured line may hold CR, LF or ESC, and "forged" may appear only inside the server's
    // own "Network" lines.
    for (const std::string& line : log.lines()) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find_first_of("\r\n\x1b"), std::string::npos);
        EXPECT_FALSE(contains(line, "forged") && line.compare(0, 4, "?Net") != 0 &&
                     line.compare(0, 4, "]Net") != 0);
    }
    // The file name is lower-cased before it is escaped, so "[2J" shows as "[2j" while the escape
    // code stays upper case.
    EXPECT_TRUE(logged(log, "/a\\x0D\\x0A]zelt:1>forged\\x1B[2j.html]")) << "the file name, lower-cased";
}

// A line that comes over the network cannot open the server to others.
TEST_F(Server, TelnetAndConsoleLinesCannotChangeTheServersPreferences) {
    CSettings settings;
    settings.SET("network/allow", "127.0.0.1");
    // The interpreter reads and writes these settings through setinfo.
    script.setSettings(&settings);
    page("console.html", "### if([1],get([http_line]))\n");
    CConnection telnet(os::NO_SOCKET, context, 0);
    // Both setinfo calls from telnet answer "?" and change nothing.
    std::string in = "Zelt\r\nsetinfo([network/allow],[*])\r\nsetinfo([key/ZELT_FRAME+],[x])\r\n";
    telnet.receive(in.data(), in.size());
    EXPECT_EQ(telnet.takeOutput(), "Welcome to Zelt Telnet\r\n?\r\n?\r\n");
    // A page that runs a script line taken from the query, accepted with the key, must be refused
    // in the same way.
    request("GET /console.html?line=setinfo(%5Bnetwork/allow%5D,%5B*%5D)&key=" + kKey + "\r\n");
    EXPECT_STREQ(settings.getString("network/allow", ""), "127.0.0.1");
    EXPECT_STREQ(settings.getString("key/ZELT_FRAME+", "none"), "none");
    // The flag marking a line as coming from the network is cleared again after each run.
    EXPECT_FALSE(script.fromNetwork());
    script.setSettings(nullptr);
}

TEST_F(LiveServer, AConnectionThatTakesNoneOfItsAnswerIsClosedAfterThirtySeconds) {
    start();
    // 16 MB is more than the socket buffers hold, so a client that never reads leaves most of it
    // unsent.
    std::string big(16 * 1024 * 1024, 'b');
    page("big.gif", big);
    TestClient telnet(network->port());
    telnet.send("Zelt\r\n");
    TestClient stalled(network->port());
    stalled.send("GET /big.gif HTTP/1.0\r\n\r\n");
    // 150 frames give the server time to fill the buffers; both connections are still there.
    frames(150); // until the socket buffers are full
    EXPECT_EQ(network->connectionCount(), 2);
    LogCapture log;
    // 20 seconds without progress is still within the limit.
    now += 20000;
    frames(2);
    EXPECT_EQ(network->connectionCount(), 2) << "within the limit";
    // 31 seconds in all passes the 30-second limit, so the stalled connection is closed.
    now += 11000;
    frames(2);
    EXPECT_EQ(network->connectionCount(), 1);
    EXPECT_TRUE(logged(log, ">NETWORK ERROR [output not taken]"));
    // Drains what telnet got so far, so the later read holds the new value at its end.
    telnet.receive(100);
    telnet.send("getlock()\r\n");
    frames(3);
    std::string got = telnet.receive(200);
    // The guard keeps substr in range if fewer than three bytes arrived.
    EXPECT_EQ(got.substr(got.size() < 3 ? 0 : got.size() - 3), "0\r\n") << "a telnet client that reads stays";
}

TEST_F(LiveServer, ListensOnLoopbackAloneWhileOnlyLoopbackIsAllowed) {
    struct Case {
        const char* allow; // null: the key missing
        const char* address;
    } cases[] = {
        {nullptr, "127.0.0.1"}, {"127.0.0.1", "127.0.0.1"},          {"127.0.0.1; 127.0.0.2", "127.0.0.1"},
        {"127.", "127.0.0.1"},  {"127.0.0.1;192.168.1.", "0.0.0.0"}, {"*", "0.0.0.0"},
        {"", "0.0.0.0"}, // refuses everyone; the list itself is the user's to mend
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allow ? c.allow : "(missing)");
        CSettings s;
        s.SET("network/enabled", "1");
        s.SET("network/port", "0");
        if (c.allow) s.SET("network/allow", c.allow);
        // Each case builds its own server from fresh settings, so no listening state carries over.
        CNetwork server(&s, &script, root);
        ASSERT_TRUE(server.listening());
        EXPECT_EQ(server.listenAddress(), c.address);
    }
}

TEST_F(LiveServer, APollAcceptsUpToSixteenPendingConnections) {
    start();
    std::vector<std::unique_ptr<TestClient>> clients;
    // 20 clients connect before any poll, so all are pending at once.
    for (int i = 0; i < 20; ++i)
        clients.emplace_back(new TestClient(network->port()));
    // A short wait lets all 20 connects reach the listening socket.
    os::sleepMs(50);
    network->poll(now += 10);
    // One poll accepts at most ACCEPT_MAX of them; the next poll takes the remaining ones,
    // reaching 20.
    EXPECT_EQ(network->connectionCount(), net::ACCEPT_MAX);
    network->poll(now += 10);
    EXPECT_EQ(network->connectionCount(), 20);
}

TEST_F(LiveServer, ARefusedAddressIsLoggedOnceAMinuteWithItsCount) {
    start("10.0.0.1");
    // Collects each refusal line from its ">" on, dropping the unit prefix.
    auto refusals = [](const LogCapture& log) {
        std::vector<std::string> found;
        for (const std::string& l : log.lines())
            if (contains(l, "PEER REFUSED")) found.push_back(l.substr(l.find('>')));
        return found;
    };
    LogCapture log;
    // 40 refused connects from the same address within one minute of the clock.
    for (int i = 0; i < 40; ++i) {
        TestClient knock(network->port());
        frames(1);
    }
    // The first refusal is logged at once; the other 39 are only counted.
    EXPECT_EQ(refusals(log), (std::vector<std::string>{">NETWORK ERROR : PEER REFUSED [127.0.0.1]"}));
    now += net::REFUSAL_LOG_MS;
    frames(1);
    // After REFUSAL_LOG_MS one line reports the address with the 39 counted refusals.
    EXPECT_EQ(refusals(log),
              (std::vector<std::string>{">NETWORK ERROR : PEER REFUSED [127.0.0.1]",
                                        ">NETWORK ERROR : PEER REFUSED [127.0.0.1, 39 more]"}));
    now += net::REFUSAL_LOG_MS;
    frames(1);
    // With no refusals in the last period nothing is logged.
    EXPECT_EQ(refusals(log).size(), 2u) << "a quiet minute logs nothing";
    TestClient again(network->port());
    frames(2);
    // The first refusal after a quiet period is logged at once again.
    EXPECT_EQ(refusals(log).size(), 3u) << "after a quiet minute the next refusal is logged at once";
}

} // namespace
