// Evaluates arbitrary bytes as a script line with a fresh interpreter, fresh
// preferences and a small scene list: no crash, leak or sanitizer report, and
// always a value. Loops and the commands that can grow a text are shadowed by
// bounded versions so one input cannot run for minutes or fill the memory,
// and nextfile (a thousand file probes per call) is left out; everything else
// is the real library.
#include "core/Engine.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/ZeltException.h"
#include "script/Script.h"
#include "script/ScriptHost.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const size_t kTextMax = 1 << 16;
int g_bodyRuns; // loop bodies left for this input
ScriptCommandFn g_strcat, g_strreplace;

char* boundedStrcat(CScript& s, char** argv) {
    size_t n = 0;
    for (int i = 1; argv[i]; ++i)
        n += std::strlen(argv[i]);
    return n > kTextMax ? nullptr : g_strcat(s, argv);
}

char* boundedStrreplace(CScript& s, char** argv) {
    if (argv[1] && argv[2] && argv[3] && !argv[4] && *argv[2]) {
        size_t hits = 0, len = std::strlen(argv[2]);
        for (const char* p = argv[1]; (p = std::strstr(p, argv[2])); p += len)
            ++hits;
        if (std::strlen(argv[1]) + hits * std::strlen(argv[3]) > kTextMax) return nullptr;
    }
    return g_strreplace(s, argv);
}

char* boundedWhile(CScript& s, char** argv) {
    if (!argv[1] || !argv[2] || argv[3]) return nullptr;
    while (g_bodyRuns-- > 0 && std::atoi(s.run(argv[1]).c_str()) != 0)
        s.run(argv[2]);
    return CScript::newText("ok");
}

char* boundedFor(CScript& s, char** argv) {
    if (!argv[1] || !argv[2] || !argv[3] || !argv[4] || argv[5]) return nullptr;
    for (long long i = std::atoi(argv[2]); i <= std::atoi(argv[3]) && g_bodyRuns-- > 0; ++i) {
        s.variables().set(argv[1], std::to_string(i).c_str());
        s.run(argv[4]);
    }
    return CScript::newText("ok");
}

class SmallSceneList : public ScriptHost {
  public:
    bool sceneCount(int& count) override { return count = 3, true; }
    SceneType sceneType(int index) override { return static_cast<SceneType>(index + 1); }
    bool sceneInfo(int index, const char* key, std::string& value) override {
        value = std::string(key) + std::to_string(index);
        return true;
    }
    bool pickScene(int& index) override { return index = 0, true; }
    bool pickFade(int& index) override { return index = 1, true; }
    bool changeScene(int, int) override { return true; }
    bool addOverlay(int) override { return true; }
    bool overlayAt(int position, int& index) override { return index = position == 0 ? 2 : -1, true; }
    bool miniScreenshot(const char*, int, int) override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size > 4096) return 0;
    logSetFileLogging(false);
    CSettings settings;
    CScript script;
    SmallSceneList host;
    script.setHost(&host);
    script.setSettings(&settings);
    engine().settings = &settings;
    engine().script = &script;
    g_strcat = script.command("strcat");
    g_strreplace = script.command("strreplace");
    script.addCommand("strcat", boundedStrcat);
    script.addCommand("strreplace", boundedStrreplace);
    script.addCommand("while", boundedWhile);
    script.addCommand("for", boundedFor);
    script.addCommand("nextfile", [](CScript&, char**) -> char* { return nullptr; });
    g_bodyRuns = 2000;

    std::string line(reinterpret_cast<const char*>(data), size);
    line = line.c_str(); // a script line ends at its first NUL
    try {
        char* value = script.evaluate(&line[0]);
        if (!value) std::abort();
        CScript::freeText(value);
    } catch (const ZeltException&) {
        // assertion failures are the caller's to catch; none is expected here
        std::abort();
    }
    engine().script = nullptr;
    engine().settings = nullptr;
    return 0;
}
