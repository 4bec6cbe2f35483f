// The player commands against a stand-in player window of class "Winamp v1.x"
// running on a thread of its own, as the real player's window does. The test
// runs on a desktop of its own, so other programs' stand-in players (tests
// running alongside) and ours never find each other.
#include "script/ScriptCmd.h"

#include "hosts/WinampMessages.h"
#include "tests/script/ScriptFixture.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace {

const std::string kNull = "SCRIPT ERROR : NULL RETURNED";

std::mutex g_mutex;
std::vector<std::pair<WPARAM, LPARAM>> g_commands;

// WM_USER answers lParam * 1000 + wParam; request 999 hangs for three seconds.
LRESULT CALLBACK playerProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_USER:
        if (lp == 999) Sleep(3000);
        return lp * 1000 + static_cast<LPARAM>(wp);
    case WM_COMMAND: {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_commands.emplace_back(wp, lp);
        return 0;
    }
    default:
        return DefWindowProcA(w, msg, wp, lp);
    }
}

LRESULT CALLBACK otherProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_USER) return 7;
    return DefWindowProcA(w, msg, wp, lp);
}

// A private desktop for the calling thread and the stand-in's thread.
HDESK testDesktop() {
    static HDESK desk = CreateDesktopA("ZeltScriptTest", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    return desk;
}

class StandInPlayer {
  public:
    explicit StandInPlayer(bool onTestDesktop = true) {
        thread_ = std::thread([this, onTestDesktop] {
            if (onTestDesktop) SetThreadDesktop(testDesktop());
            WNDCLASSA wc = {};
            wc.lpfnWndProc = playerProc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = WINAMP_WINDOW_CLASS;
            RegisterClassA(&wc);
            HWND w = CreateWindowA(WINAMP_WINDOW_CLASS, "7. Artist - Song - Winamp [Paused]", WS_OVERLAPPED,
                                   0, 0, 100, 100, nullptr, nullptr, wc.hInstance, nullptr);
            threadId_ = GetCurrentThreadId();
            window_ = w;
            MSG m;
            while (GetMessageA(&m, nullptr, 0, 0) > 0)
                DispatchMessageA(&m);
            DestroyWindow(w);
            UnregisterClassA(WINAMP_WINDOW_CLASS, wc.hInstance);
        });
        while (!window_)
            Sleep(5);
    }
    ~StandInPlayer() {
        PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }

  private:
    std::thread thread_;
    std::atomic<HWND> window_{nullptr};
    std::atomic<DWORD> threadId_{0};
};

// Waits up to two seconds for the player to record a command.
std::vector<std::pair<WPARAM, LPARAM>> commandsSeen(size_t count) {
    for (int i = 0; i < 200; ++i) {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            if (g_commands.size() >= count) return g_commands;
        }
        Sleep(10);
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_commands;
}

class ScriptPlayerTest : public ScriptFixture {
  protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        ASSERT_NE(testDesktop(), nullptr);
        ASSERT_TRUE(SetThreadDesktop(testDesktop()));
    }
};

// Without a window of the class on its desktop there is no player (one on
// the default desktop, where other programs live, is not found).
TEST_F(ScriptPlayerTest, NoPlayerWindowNoPlayer) {
    StandInPlayer elsewhere(false);
    expectCase(script, {"winamp_song()", "?", {kNull + " [winamp_song()]"}});
    expectCase(script, {"winamp_user([104])", "?", {kNull + " [winamp_user(104)]"}});
    expectCase(script, {"winamp_cmd([40045])", "?", {kNull + " [winamp_cmd(40045)]"}});
}

TEST_F(ScriptPlayerTest, TalksToThePlayerWindow) {
    StandInPlayer player;
    expectCase(script, {"winamp_song()", "7. Artist - Song", {}});
    expectCase(script, {"winamp_user([104])", "104000", {}});
    expectCase(script, {"winamp_user([105],[1])", "105001", {}});
    expectCase(script, {"winamp_user()", "?", {kNull + " [winamp_user()]"}});
    expectCase(script, {"winamp_cmd([40045])", "", {}});
    expectCase(script, {"winamp_cmd([40048],[1])", "?", {kNull + " [winamp_cmd(40048,1)]"}});
    auto seen = commandsSeen(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, static_cast<WPARAM>(WINAMP_BUTTON_PLAY));
    EXPECT_EQ(seen[0].second, 0);
}

TEST_F(ScriptPlayerTest, HungPlayerTimesOut) {
    StandInPlayer player;
    expectCase(script, {"winamp_user([999])", "?", {kNull + " [winamp_user(999)]"}});
}

TEST_F(ScriptPlayerTest, HostWindowIsPreferred) {
    StandInPlayer player;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = otherProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ZeltOtherHost";
    RegisterClassA(&wc);
    HWND other = CreateWindowA("ZeltOtherHost", "Other Track - Winamp", WS_OVERLAPPED, 0, 0, 100, 100,
                               nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(other, nullptr);
    engine().hostWindow = other;
    expectCase(script, {"winamp_song()", "Other Track", {}});
    expectCase(script, {"winamp_user([104])", "7", {}});

    // A host window that is gone: the commands fail, they do not fall back.
    DestroyWindow(other);
    expectCase(script, {"winamp_song()", "?", {kNull + " [winamp_song()]"}});
    expectCase(script, {"winamp_user([104])", "?", {kNull + " [winamp_user(104)]"}});
    expectCase(script, {"winamp_cmd([40045])", "?", {kNull + " [winamp_cmd(40045)]"}});
    UnregisterClassA("ZeltOtherHost", wc.hInstance);
}

} // namespace
