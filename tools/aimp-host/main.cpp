// aimp-host: the stand-in AIMP2 player. Runs a scenario of host commands (see
// AimpHost::command) and prints what the plug-ins asked of it, one line each.
//
//   aimp-host -c "visual Glimmet.dll; levels 40 90; frames 25; save glimmet.png"
//   aimp-host -f scenario.txt
//
// Exit code 0 when every command ran, 1 when one failed, 2 on a usage error.
#include "tools/aimp-host/AimpHost.h"

#include <shellapi.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

const char kUsage[] =
    "usage: aimp-host [-q] (-c COMMANDS | -f FILE)...\n"
    "  -c COMMANDS  host commands separated by ';'\n"
    "  -f FILE      host commands, one per line\n"
    "  -q           do not print the log\n"
    "commands: addon PATH, config [set ID TEXT] [check ID 0|1] [ok|cancel|close], deinit, unload,\n"
    "  path TEXT, play, pause, stop, noplayer, event ID, fakelock, lock, unlock, activate, deactivate,\n"
    "  topmost 0|1, show, hide, restore, window, wait MS, cd DIR, visual PATH, size W H, fps N,\n"
    "  levels LOWER UPPER, wav FILE, frames N, save FILE\n";

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return 2;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(aimpHostUtf8(argv[i]));
    LocalFree(argv);

    bool quiet = false;
    std::vector<std::string> scripts;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-q") {
            quiet = true;
        } else if ((args[i] == "-c" || args[i] == "-f") && i + 1 < args.size()) {
            if (args[i] == "-c") {
                scripts.push_back(args[i + 1]);
            } else {
                std::ifstream in(aimpHostWide(args[i + 1]).c_str(), std::ios::binary);
                if (!in) {
                    std::fprintf(stderr, "aimp-host: cannot read %s\n", args[i + 1].c_str());
                    return 2;
                }
                std::ostringstream text;
                text << in.rdbuf();
                scripts.push_back(text.str());
            }
            ++i;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (scripts.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    int rc = 0;
    {
        AimpHost host(quiet ? nullptr : stdout);
        for (const std::string& script : scripts) {
            std::string error;
            if (!host.run(script, error)) {
                std::fprintf(stderr, "aimp-host: %s\n", error.c_str());
                rc = 1;
                break;
            }
        }
    }
    return rc;
}
