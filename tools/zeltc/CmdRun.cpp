// zeltc run: loads a scene, runs init and then render a number of frames with
// a silent, all-zero engine input block, and prints the globals asked for.
// Lines the scene prints (native print) go to standard error.
#include "core/ZeltException.h"
#include "scene/lang/usWord.h"
#include "tools/zeltc/ZeltcScene.h"

#include <cstdio>
#include <cstring>

namespace {
const int kInputWords = 2057; // the engine input block at the start of the data memory

void echoSceneOutput(void*, const char* line) {
    if (std::strstr(line, ">USERSCENE OUTPUT")) std::fprintf(stderr, "%s\n", line);
}

// A global by name, "name" or "module.name": a scalar variable or a constant.
bool globalValue(CProgram& p, const std::string& name, std::string& out) {
    const CSym* scope = nullptr;
    std::string rest = name;
    size_t dot;
    const CSym* s = nullptr;
    while ((dot = rest.find('.')) != std::string::npos || !rest.empty()) {
        std::string part = rest.substr(0, dot);
        rest = dot == std::string::npos ? "" : rest.substr(dot + 1);
        if (!scope) {
            s = p.symbols.lookup(part.c_str());
        } else {
            s = nullptr;
            for (const CSym* c = scope->children; c; c = c->next)
                if (part == c->name) {
                    s = c;
                    break;
                }
        }
        if (!s) return false;
        if (rest.empty()) break;
        if (s->kind != SYM_MODULE) return false;
        scope = s;
    }
    if (!s || s->kind != SYM_VAR || s->flag) return false;
    uint32_t t = s->type;
    int32_t word;
    if (t == TID_INT || t == TID_FLOAT) {
        word = s->value; // a constant
    } else if (t == TID_INT_REF || t == TID_FLOAT_REF) {
        if (s->value < 0 || s->value >= p.data.getCount()) return false;
        word = p.data.get(s->value);
        t = t == TID_INT_REF ? TID_INT : TID_FLOAT;
    } else {
        return false;
    }
    char buf[64];
    if (t == TID_INT) {
        std::snprintf(buf, sizeof buf, "%d", word);
    } else {
        std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(asFloat(word)));
    }
    out = buf;
    return true;
}

int runRun(const std::vector<std::string>& args) {
    ZeltcSceneArgs a = zeltcSceneArgs(args, true);
    if (!a.error.empty() || a.rest.empty()) {
        std::fprintf(stderr, "zeltc run: %s\n", a.error.empty() ? "no file given" : a.error.c_str());
        return 2;
    }
    logSetNetworkSink(echoSceneOutput, nullptr);
    ZeltcScene scene(a.root, a.headers);
    CProgram& p = scene.program;
    try {
        scene.load(a.rest[0]);
        for (int frame = 0; frame < a.frames; ++frame) {
            int n = p.data.getCount() < kInputWords ? p.data.getCount() : kInputWords;
            for (int i = 0; i < n; ++i)
                p.data.set(i, 0);
            p.vm.runNamed("render");
        }
    } catch (const ZeltError& e) {
        std::printf("%s\n", e.text());
        return 1;
    }
    int status = 0;
    for (size_t i = 1; i < a.rest.size(); ++i) {
        std::string value;
        if (globalValue(p, a.rest[i], value)) {
            std::printf("%s=%s\n", a.rest[i].c_str(), value.c_str());
        } else {
            std::printf("zeltc: no int or float global named %s\n", a.rest[i].c_str());
            status = 1;
        }
    }
    return status;
}
ZeltcCommand cmd("run", "run [--root DIR] [--headers] [--frames N] FILE NAME...", runRun);
} // namespace
