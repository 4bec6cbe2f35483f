// The server inside the engine's lifecycle: made with the interpreter when
// "network/enabled" is 1, polled at the start of every frame, given every log
// line, and killed first; with the server off no socket is opened and
// thumbnails are still written under the web root.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/Log.h"
#include "app/Zelt.h"
#include "net/Network.h"
#include "render/GLWindow.h"
#include "script/Script.h"
#include "sound/Analyse.h"
#include "tests/net/TestClient.h"
#include "tests/support/FatalTrap.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

int noBox(HWND, const char*, const char*, UINT) { return IDOK; }

class EngineServer : public ::testing::Test {
  protected:
    TempDir dir;
    FatalTrap fatal;
    bool running = false;

    void SetUp() override {
        GLWindow::messageBox = noBox;
        CreateDirectoryA(dir.file("data").c_str(), nullptr);
        CreateDirectoryA(dir.file("data\\webroot").c_str(), nullptr);
        CreateDirectoryA(dir.file("data\\webroot\\scene").c_str(), nullptr);
        buildDataPaths(dir.path().c_str());
    }
    void TearDown() override {
        if (running) engineKill();
    }
    void start(const std::string& prefs) {
        dir.write("data\\prefs.txt", prefs);
        ASSERT_EQ(engineInit(GetModuleHandleA(nullptr), false), 0);
        running = true;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            int16_t silence[1024] = {};
            engineState().lastHostRender = GetTickCount();
            engine().analyse->analyse(silence);
            renderFrame();
            Sleep(5);
        }
    }
};

TEST_F(EngineServer, OffOpensNoSocketAndThumbnailsAreStillWritten) {
    start("network/enabled\t0\t\n");
    ASSERT_NE(engine().network, nullptr);
    EXPECT_FALSE(engine().network->listening());
    EXPECT_EQ(engine().script->run("miniscreenshot([shot])"), "ok");
    frames(2);
    EXPECT_NE(GetFileAttributesA(dir.file("data\\webroot\\scene\\shot.jpg").c_str()),
              INVALID_FILE_ATTRIBUTES);
}

TEST_F(EngineServer, OnItIsPolledEveryFrameGetsTheLogAndGoesFirst) {
    dir.write("data\\webroot\\index.html", "lock \n### getlock()\n");
    start("network/enabled\t1\t\nnetwork/port\t0\t\n");
    ASSERT_TRUE(engine().network->listening());
    TestClient telnet(engine().network->port());
    ASSERT_TRUE(telnet.connected());
    telnet.send("Zelt\r\ngetlock()\r\n");
    frames(5);
    std::string got = telnet.receive(200);
    EXPECT_EQ(got.compare(0, 24, "Welcome to Zelt Telnet\r\n"), 0) << got;
    EXPECT_NE(got.find("\r\n0\r\n"), std::string::npos) << got;

    TestClient browser(engine().network->port());
    browser.send("GET / HTTP/1.0\r\n\r\n");
    std::string page;
    for (int i = 0; i < 20 && !browser.closedByServer(); ++i) {
        frames(1);
        page += browser.receive();
    }
    // The page as written (text mode: CR LF), its script line replaced by the value alone.
    EXPECT_NE(page.find("\r\n\r\nlock \r\n0"), std::string::npos) << page;
    EXPECT_EQ(page.back(), '0');
    std::string log = telnet.receive(200);
    EXPECT_NE(log.find(">Socket Connected\r\n"), std::string::npos)
        << "the engine's log reaches telnet: " << log;
    EXPECT_NE(log.find(">text ["), std::string::npos) << log;

    LogCapture shutdown;
    engineKill();
    running = false;
    EXPECT_EQ(engine().network, nullptr);
    telnet.receive(300); // the log lines sent meanwhile, then the end
    EXPECT_TRUE(telnet.closedByServer(500));
    std::vector<std::string> lines = shutdown.lines();
    size_t network = lines.size(), script = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(">Kill Network") != std::string::npos) network = i;
        if (lines[i].find(">Kill Script") != std::string::npos) script = i;
    }
    ASSERT_LT(network, lines.size());
    EXPECT_EQ(script, network + 1);
    logInfo("Zelt:1", "after the server"); // no sink is left behind
}

} // namespace
