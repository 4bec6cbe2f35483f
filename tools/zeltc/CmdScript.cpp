// zeltc script [--root DIR] LINE...
// Evaluates each line in turn with one interpreter (one set of script
// variables for the whole run) and prints each value exactly as returned,
// followed by a line feed. The preferences are loaded from DIR\data\prefs.txt
// when it exists and stay in memory (nothing is saved). The log's warning
// lines go to standard error. There is no scene list, sequencer or screen
// here, so the commands that need them fail.
#include "tools/zeltc/Zeltc.h"

#include "core/Engine.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "script/Script.h"

#include <cstdio>
#include <string>

namespace {

void warningsToStderr(void*, const char* line) {
    if (line[0] == '?' || line[0] == '!') std::fprintf(stderr, "%s\n", line);
}

int runScript(const std::vector<std::string>& args) {
    std::string root = zeltcDefaultRoot();
    std::vector<std::string> lines;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--root") {
            if (++i == args.size()) {
                std::fprintf(stderr, "zeltc script: --root needs a directory\n");
                return 2;
            }
            root = args[i];
        } else {
            lines.push_back(args[i]);
        }
    }
    if (lines.empty()) {
        std::fprintf(stderr, "usage: zeltc script [--root DIR] LINE...\n");
        return 2;
    }

    logSetFileLogging(false);
    logSetNetworkSink(warningsToStderr, nullptr);
    buildDataPaths(root.c_str());
    CSettings settings;
    settings.load(dataPaths().prefsFile.c_str());
    CScript script;
    script.setSettings(&settings);
    script.setPaths(&dataPaths());
    engine().script = &script;

    for (const std::string& line : lines) {
        std::string value = script.run(line.c_str());
        std::fwrite(value.data(), 1, value.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    engine().script = nullptr;
    logSetNetworkSink(nullptr, nullptr);
    return 0;
}

ZeltcCommand cmd("script", "script [--root DIR] LINE...", runScript);

} // namespace
