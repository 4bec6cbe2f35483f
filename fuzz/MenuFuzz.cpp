// Reads arbitrary bytes as a menu description file and does what a page does
// with it: every row, and Left and Right on every CHOOSE item against a
// preferences tree. No crash, rows within 255 characters, and a CHOOSE
// item's current index always -1 or one of its options.
#include "core/Log.h"
#include "core/Settings.h"
#include "ui/UiText.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    logSetFileLogging(false);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const MenuFile file = parseMenuFile(text);
    CSettings settings;
    for (const MenuItem& item : file.items) {
        if (menuItemRow(item, &settings).size() > 255) std::abort();
        if (item.type != "CHOOSE") continue;
        const int count = chooseCount(item.data);
        for (int step : {1, 1, -1, 1}) {
            const int index = chooseIndex(item.target, item.data, &settings);
            if (index < -1 || index >= count) std::abort();
            chooseApply(item.target, item.data, index + step, settings);
            if (chooseRow(item.label, item.target, item.data, &settings).size() > 255) std::abort();
        }
    }
    return 0;
}
