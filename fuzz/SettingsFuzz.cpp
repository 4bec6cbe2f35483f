// Loads arbitrary bytes as a preferences file and saves it: no crash. A saved
// file is normalised (blanks for stray tabs and line ends, which may reorder or
// merge keys), so from the second save on, load and save change nothing.
#include "core/Log.h"
#include "core/Settings.h"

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

    {
        CSettings s;
        s.load(in.c_str());
        s.save(out.c_str());
    }
    {
        CSettings t;
        t.load(out.c_str());
        t.save(in.c_str());
    }
    {
        CSettings u;
        u.load(in.c_str());
        u.save(out.c_str());
    }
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
