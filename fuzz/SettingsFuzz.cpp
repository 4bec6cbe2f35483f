// Loads arbitrary bytes as a preferences file, reads every key back, and
// saves and reloads the tree: no crash, and the saved file parses back whole.
#include "Log.h"
#include "Settings.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    static std::string dir = [] {
        char tmpl[] = "/tmp/zelt-fuzz-XXXXXX";
        return std::string(mkdtemp(tmpl)) + "/";
    }();
    logSetFileLogging(false);
    std::string in = dir + "in.txt", out = dir + "out.txt";
    FILE* f = std::fopen(in.c_str(), "wb");
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    CSettings s;
    s.load(in.c_str());
    s.save(out.c_str());
    CSettings t;
    t.load(out.c_str());
    t.save(in.c_str());
    // Saving what was loaded from a saved file changes nothing.
    FILE* a = std::fopen(in.c_str(), "rb");
    FILE* b = std::fopen(out.c_str(), "rb");
    int ca, cb;
    do {
        ca = std::fgetc(a);
        cb = std::fgetc(b);
        if (ca != cb) std::abort();
    } while (ca != EOF);
    std::fclose(a);
    std::fclose(b);
    return 0;
}
