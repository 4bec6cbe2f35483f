#pragma once
// A stand-in for the AIMP2 player: enough of a host to load our four plug-ins and
// watch what they do. It owns a main window, a controller and a classic-player
// object, event callbacks and a configurable QueryPath answer; it loads add-ons
// and visual plug-ins by path and drives a visual at a steady frame rate.
//
// Everything the plug-ins ask of it is written as one line to the host's log,
// which is echoed to a stream (standard output in the program), so that people
// and tests can see what happened:
//
//   Addon "NAME" by "AUTHOR" flag 0x%08X module 0x%08X
//   InitProc -> N | ConfigProc -> N | DeinitProc
//   RegisterCallback ID user 0x%08X
//   QueryStatus ID -> N | QueryPath -> PATH | QueryObject ID -> player|none
//   RunCommand N | Pause | Resume | Event ID -> N callback(s)
//   Thread timer            (a thread timer message dispatched by the host's loop)
//   Dialog "CAPTION" ...    (a dump of a dialog the host drove, one line per control)
//   Visual "NAME" by "AUTHOR" info "INFO" flags N
//   Controller references N (at the end: what the plug-ins left referenced)
//
// The host is also scriptable: a scenario is a list of commands separated by ';'
// or new lines (see AimpHost::command for the list).
#include "hosts/Aimp2.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct WavAudio;

class AimpHost {
  public:
    // Log lines are echoed to `echo` as they are made (nullptr: kept silently).
    explicit AimpHost(std::FILE* echo = stdout);
    ~AimpHost(); // stops and unloads everything it loaded
    AimpHost(const AimpHost&) = delete;
    AimpHost& operator=(const AimpHost&) = delete;

    // Runs a scenario; stops at the first failing command and describes it in error.
    bool run(const std::string& script, std::string& error);
    bool command(const std::string& line, std::string& error);

    // ---- Add-ons
    bool loadAddon(const std::string& path, std::string& error); // load, fill the header, InitProc
    int config(const std::vector<std::string>& actions);         // ConfigProc of the last add-on, driven
    void deinitAddons();                                         // DeinitProc of each (reverse order)
    void unloadAddons();                                         // deinit if needed, free the libraries

    // ---- Visual plug-in
    bool loadVisual(const std::string& path, std::string& error); // load, Initialize, Resize
    void setVisualSize(int width, int height);                    // before or after loading
    void setLevels(int lower, int upper) { lower_ = lower, upper_ = upper; }
    bool setWav(const std::string& path, std::string& error); // levels from a WAV file instead
    void renderFrame(int lower, int upper);                   // one Render with these inputs
    void renderFrames(int count);                             // at the frame rate, pumping messages
    void setFrameRate(int fps) { fps_ = fps > 0 ? fps : 25; }
    // The visual window's pixels as COLORREF values (0x00BBGGRR), row by row from the top.
    std::vector<uint32_t> capture(int& width, int& height);
    bool saveImage(const std::string& path, std::string& error); // .png, else .bmp
    void unloadVisual();

    // ---- Player state and events
    void setPath(const std::wstring& path);
    void setPlayState(int state) { playState_ = state; } // 0 stopped, 1 playing, 2 paused
    int playState() const { return playState_; }
    void setOfferPlayer(bool offer) { offerPlayer_ = offer; } // QueryObject 1 answers none when false
    int fireEvent(int id);                                    // calls the callbacks registered for id
    void pump(int milliseconds);                              // runs the message loop for a while
    HWND mainWindow() const { return main_; }
    HWND visualWindow() const { return visualWnd_; }

    // A simulated workstation lock for the add-ons loaded after enabling it: their
    // imports of OpenDesktopA, SwitchDesktop and CloseDesktop are redirected to the host.
    void enableFakeDesktop() { fakeDesktop_ = true; }
    void setLocked(bool locked) { locked_ = locked; }
    bool locked() const { return locked_; }
    int desktopOpens() const { return desktopOpens_; }
    int desktopCloses() const { return desktopCloses_; }

    long controllerRefs() const { return controllerRefs_; }
    long playerRefs() const { return playerRefs_; }

    // ---- Log
    void note(const std::string& line);
    std::vector<std::string> lines() const;
    int count(const std::string& line) const; // lines equal to `line`

    struct Impl; // the COM-style objects and callbacks reach the host through it

  private:
    struct Addon {
        std::string path;
        HMODULE module = nullptr;
        AIMP2AddonHeader* header = nullptr;
        bool running = false;
    };
    struct Callback {
        int id;
        AIMP2EventProc proc;
        DWORD user;
    };

    friend struct Impl;
    void deinit(Addon& addon);
    int visualInput(size_t frame, int channel) const;

    std::FILE* echo_;
    mutable std::mutex logMutex_;
    std::vector<std::string> log_;

    HWND main_ = nullptr;
    HWND visualWnd_ = nullptr;
    std::wstring path_;
    std::atomic<int> playState_{0};
    std::atomic<bool> offerPlayer_{true};
    std::atomic<bool> locked_{false};
    bool fakeDesktop_ = false;
    std::atomic<int> desktopOpens_{0};
    std::atomic<int> desktopCloses_{0};

    std::atomic<long> controllerRefs_{1}; // the host's own reference
    std::atomic<long> playerRefs_{1};
    struct ControllerObject {
        IAIMP2Controller iface; // first: the interface pointer is the object's address
        AimpHost* host;
    } controller_;
    struct PlayerObject {
        IAIMPClassicPlayer iface;
        AimpHost* host;
    } player_;

    std::mutex callbackMutex_;
    std::vector<Callback> callbacks_;
    std::vector<Addon> addons_;

    HMODULE visualModule_ = nullptr;
    IVisualPlugin* visual_ = nullptr;
    int visualWidth_ = 300;
    int visualHeight_ = 120;
    int lower_ = 0;
    int upper_ = 0;
    int fps_ = 25;
    size_t frame_ = 0;
    std::shared_ptr<WavAudio> wav_;
};

// UTF-8 <-> UTF-16 for the log and the command line.
std::string aimpHostUtf8(const std::wstring& text);
std::wstring aimpHostWide(const std::string& utf8);
