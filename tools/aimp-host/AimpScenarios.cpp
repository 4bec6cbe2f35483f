// Scenarios: the host's command language. A scenario is a list of commands separated
// by ';' or new lines; AimpHost::command holds the table of commands and their words.
#include "tools/aimp-host/AimpHost.h"

#include <cstdlib>
#include <sstream>

bool AimpHost::run(const std::string& script, std::string& error) {
    std::string line;
    for (size_t i = 0; i <= script.size(); ++i) {
        if (i == script.size() || script[i] == ';' || script[i] == '\n') {
            if (!command(line, error)) return false;
            line.clear();
        } else {
            line += script[i];
        }
    }
    return true;
}

// Commands (one per line or separated by ';'; arguments after the first word):
//   addon PATH          load an add-on, fill its header and call InitProc
//   config [ACTIONS]    ConfigProc of the last add-on; the dialog it shows is dumped to the
//                       log and answered: "set ID TEXT", "check ID 0|1", then "ok" (default),
//                       "cancel" or "close"
//   deinit | unload     DeinitProc of every add-on | and free the libraries
//   path TEXT           the answer of QueryPath
//   play | pause | stop the play state that QueryStatus 4 reports (1, 2, 0)
//   noplayer            QueryObject 1 answers no player from now on
//   event ID            call the callbacks registered for event ID
//   fakelock            simulate the workstation lock for the add-ons loaded after it
//   lock | unlock       lock or unlock the simulated workstation
//   activate | deactivate   WM_ACTIVATEAPP with wParam 1 or 0 to the main window
//   topmost 0|1 | show | hide | restore | window   main window state (window: logs it)
//   wait MS             run the message loop for MS milliseconds
//   cd DIR              change the current directory
//   visual PATH         load a visual plug-in into a window (Initialize, Resize)
//   size W H | fps N | levels LOWER UPPER | wav FILE   the visual's size, rate and input
//   frames N            render N frames at the frame rate
//   save FILE           save the visual's window (.png, otherwise .bmp)
bool AimpHost::command(const std::string& text, std::string& error) {
    // One command line, taken apart: the command, the text after it, its words.
    struct Call {
        std::string line, cmd, arg;
        std::vector<std::string> words;
        std::string& error;
        bool number(size_t i, int& out) const {
            if (i >= words.size()) return false;
            char* end = nullptr;
            const long v = std::strtol(words[i].c_str(), &end, 10);
            if (*end) return false;
            out = static_cast<int>(v);
            return true;
        }
        bool needs(bool ok) const {
            if (!ok) error = "bad arguments: " + line;
            return ok;
        }
        bool fail(const std::string& why) const {
            error = why;
            return false;
        }
    };
    using Handler = bool (*)(AimpHost&, const Call&);
    static const struct {
        const char* name;
        Handler run;
    } kCommands[] = {
        {"addon",
         [](AimpHost& h, const Call& c) { return c.needs(!c.arg.empty()) && h.loadAddon(c.arg, c.error); }},
        {"config", [](AimpHost& h, const Call& c) { return h.config(c.words), true; }},
        {"deinit", [](AimpHost& h, const Call&) { return h.deinitAddons(), true; }},
        {"unload", [](AimpHost& h, const Call&) { return h.unloadAddons(), true; }},
        {"path", [](AimpHost& h, const Call& c) { return h.setPath(aimpHostWide(c.arg)), true; }},
        {"play", [](AimpHost& h, const Call&) { return h.setPlayState(1), true; }},
        {"pause", [](AimpHost& h, const Call&) { return h.setPlayState(2), true; }},
        {"stop", [](AimpHost& h, const Call&) { return h.setPlayState(0), true; }},
        {"noplayer", [](AimpHost& h, const Call&) { return h.setOfferPlayer(false), true; }},
        {"event",
         [](AimpHost& h, const Call& c) {
             int id = 0;
             return c.needs(c.number(0, id)) && (h.fireEvent(id), true);
         }},
        {"fakelock", [](AimpHost& h, const Call&) { return h.enableFakeDesktop(), true; }},
        {"lock",
         [](AimpHost& h, const Call& c) {
             if (!h.fakeDesktop_) return c.fail("lock and unlock need fakelock first");
             h.setLocked(true);
             h.note("Locked");
             return true;
         }},
        {"unlock",
         [](AimpHost& h, const Call& c) {
             if (!h.fakeDesktop_) return c.fail("lock and unlock need fakelock first");
             h.setLocked(false);
             h.note("Unlocked");
             return true;
         }},
        {"activate",
         [](AimpHost& h, const Call&) { return SendMessageW(h.main_, WM_ACTIVATEAPP, TRUE, 0), true; }},
        {"deactivate",
         [](AimpHost& h, const Call&) { return SendMessageW(h.main_, WM_ACTIVATEAPP, FALSE, 0), true; }},
        {"topmost",
         [](AimpHost& h, const Call& c) {
             int on = 0;
             if (!c.needs(c.number(0, on))) return false;
             SetWindowPos(h.main_, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                          SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
             return true;
         }},
        {"show",
         [](AimpHost& h, const Call&) { return ShowWindow(h.main_, SW_SHOWNOACTIVATE), h.pump(0), true; }},
        {"hide", [](AimpHost& h, const Call&) { return ShowWindow(h.main_, SW_HIDE), h.pump(0), true; }},
        {"restore",
         [](AimpHost& h, const Call&) { return ShowWindow(h.main_, SW_RESTORE), h.pump(0), true; }},
        {"window",
         [](AimpHost& h, const Call&) {
             h.pump(0);
             const bool topmost = (GetWindowLongW(h.main_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
             h.note(std::string("Window ") +
                    (!IsWindowVisible(h.main_) ? "hidden"
                     : IsIconic(h.main_)       ? "minimized"
                                               : "normal") +
                    (topmost ? " topmost" : ""));
             return true;
         }},
        {"wait",
         [](AimpHost& h, const Call& c) {
             int ms = 0;
             return c.needs(c.number(0, ms)) && (h.pump(ms), true);
         }},
        {"cd",
         [](AimpHost&, const Call& c) {
             return SetCurrentDirectoryW(aimpHostWide(c.arg).c_str()) ? true
                                                                      : c.fail("cannot change to " + c.arg);
         }},
        {"visual",
         [](AimpHost& h, const Call& c) { return c.needs(!c.arg.empty()) && h.loadVisual(c.arg, c.error); }},
        {"size",
         [](AimpHost& h, const Call& c) {
             int w = 0, hh = 0;
             return c.needs(c.number(0, w) && c.number(1, hh)) && (h.setVisualSize(w, hh), true);
         }},
        {"fps",
         [](AimpHost& h, const Call& c) {
             int n = 0;
             return c.needs(c.number(0, n) && n > 0) && (h.setFrameRate(n), true);
         }},
        {"levels",
         [](AimpHost& h, const Call& c) {
             int lower = 0, upper = 0;
             if (!c.needs(c.number(0, lower) && c.number(1, upper))) return false;
             h.wav_.reset();
             h.setLevels(lower, upper);
             return true;
         }},
        {"wav",
         [](AimpHost& h, const Call& c) { return c.needs(!c.arg.empty()) && h.setWav(c.arg, c.error); }},
        {"frames",
         [](AimpHost& h, const Call& c) {
             int n = 0;
             if (!c.needs(c.number(0, n))) return false;
             if (!h.visual_) return c.fail("frames needs a visual plug-in");
             h.renderFrames(n);
             return true;
         }},
        {"save",
         [](AimpHost& h, const Call& c) { return c.needs(!c.arg.empty()) && h.saveImage(c.arg, c.error); }},
    };

    std::string line = text;
    line.erase(0, line.find_first_not_of(" \t\r"));
    line.erase(line.find_last_not_of(" \t\r") + 1);
    if (line.empty() || line[0] == '#') return true;
    const size_t space = line.find_first_of(" \t");
    Call call{line,
              line.substr(0, space),
              space == std::string::npos ? std::string() : line.substr(space + 1),
              {},
              error};
    call.arg.erase(0, call.arg.find_first_not_of(" \t"));
    std::istringstream in(call.arg);
    for (std::string w; in >> w;)
        call.words.push_back(w);
    for (const auto& c : kCommands)
        if (call.cmd == c.name) return c.run(*this, call);
    error = "unknown command: " + call.cmd;
    return false;
}
