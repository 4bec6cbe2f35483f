#include "tools/zeltc/Zeltc.h"

#include "core/Log.h"
#include "scene/lang/usProcs.h"
#include "script/Script.h"

#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {
std::vector<const ZeltcCommand*>& commands() {
    static std::vector<const ZeltcCommand*> list;
    return list;
}

void usage() {
    std::fprintf(stderr, "usage: zeltc COMMAND [ARGS...]\ncommands:\n");
    for (const ZeltcCommand* c : commands())
        std::fprintf(stderr, "  zeltc %s\n", c->usage);
}
} // namespace

ZeltcCommand::ZeltcCommand(const char* n, const char* u, ZeltcMain r) : name(n), usage(u), run(r) {
    commands().push_back(this);
}

std::string zeltcDefaultRoot() { return ZELTC_DEFAULT_ROOT; }

int main(int argc, char** argv) {
#ifdef _WIN32
    // Standard output goes out byte for byte: a line ends in a line feed alone
    // in both builds, so checks read the same bytes.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // The scene language's `script` native runs its lines as the engine's does
    // ("?" here, where no interpreter outlives a command).
    setScriptLineRunner(runEngineScript);
    if (argc < 2) {
        usage();
        return 2;
    }
    for (const ZeltcCommand* c : commands()) {
        if (std::strcmp(c->name, argv[1]) == 0) {
            std::vector<std::string> args(argv + 2, argv + argc);
            try {
                return c->run(args);
            } catch (const FatalEnd&) {
                return 1; // the fatal error's text is printed already
            } catch (...) {
                std::fprintf(stderr, "zeltc: internal error\n");
                return 2;
            }
        }
    }
    std::fprintf(stderr, "zeltc: unknown command '%s'\n", argv[1]);
    usage();
    return 2;
}
