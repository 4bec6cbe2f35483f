/*
 * Builds the interface's text rows without any drawing: numbers in tenths, menu description files
 * parsed into items, and the rows of the description, overlay, scenes and sound pages. CHOOSE
 * items keep their state only in the preferences. chooseIndex reads the keys' current values and
 * finds the matching option, chooseRow shows it with arrows, and chooseApply writes another
 * option's values back, so the next chooseIndex sees the move. Row builders pass their results
 * through cutRow to keep rows within 255 characters.
 */
#include "ui/UiText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "core/Settings.h"
#include "scene/SceneObject.h"

namespace {

enum { ROW_MAX = 255 };

std::string cutRow(std::string row) {
    if (row.size() > ROW_MAX) row.resize(ROW_MAX);
    return row;
}

// Each entry holds a label, a preference key, the step per key press, and the range soundRowStep
// clamps to.
const SoundRow kSoundRows[SOUND_ROWS] = {
    {"Bass MIN", "sound/sounda_min", 2.0f, 0.0f, 511.0f},
    {"Bass MAX", "sound/sounda_max", 2.0f, 0.0f, 512.0f},
    {"Bass AMP", "sound/sounda_mul", 0.1f, -8.0f, 8.0f},
    {"Mid MIN", "sound/soundb_min", 2.0f, 0.0f, 511.0f},
    {"Mid MAX", "sound/soundb_max", 2.0f, 0.0f, 512.0f},
    {"Mid AMP", "sound/soundb_mul", 0.1f, -8.0f, 8.0f},
    {"Treble MIN", "sound/soundc_min", 2.0f, 0.0f, 511.0f},
    {"Treble MAX", "sound/soundc_max", 2.0f, 0.0f, 512.0f},
    {"Treble AMP", "sound/soundc_mul", 0.1f, -8.0f, 8.0f},
};

// The options of a CHOOSE item, each ended by "|".
std::vector<std::string> splitEnded(const std::string& text, char end) {
    // Only parts followed by the end character count: "a|b" yields {"a"}, and an empty text yields
    // none.
    std::vector<std::string> parts;
    size_t start = 0, at;
    while ((at = text.find(end, start)) != std::string::npos) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return parts;
}

} // namespace

std::string tenthsText(float value) {
    // volatile forces the product to be rounded to a float before truncation. Example: -12.34
    // gives n = -123, digits "123", text "-12.3".
    volatile float tenths = value * 10.0f; // single precision, as stored
    const long n = static_cast<long>(tenths);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%ld", std::labs(n));
    std::string text = n < 0 ? "-" : "";
    const std::string d = digits;
    // n between -9 and 9 has no digit before the point.
    if (d.size() > 1) text += d.substr(0, d.size() - 1);
    text += '.';
    text += d.back();
    return text;
}

MenuFile parseMenuFile(const std::string& text) {
    MenuFile file;
    std::vector<std::string> lines;
    size_t start = 0;
    // Lines split at LF, and each is cut at its first CR, dropping anything after it too. A final
    // LF adds no empty line, but a blank line before it becomes an item with empty fields.
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        const size_t cr = line.find('\r');
        if (cr != std::string::npos) line.erase(cr);
        lines.push_back(line);
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    // Empty text gives an empty title and no items.
    if (lines.empty()) return file;
    file.title = lines[0];
    for (size_t i = 1; i < lines.size(); ++i) {
        MenuItem item;
        std::string* fields[3] = {&item.type, &item.label, &item.target};
        const std::string& line = lines[i];
        size_t pos = 0;
        int f = 0;
        // At most three commas split fields, and the rest, commas included, becomes data. Example:
        // "choose,Size,w;h;,Small=640;480;|" gives type CHOOSE, label Size, target "w;h;" and data
        // "Small=640;480;|". With fewer commas the missing fields stay empty.
        for (; f < 3; ++f) {
            const size_t comma = line.find(',', pos);
            if (comma == std::string::npos) {
                *fields[f] = line.substr(pos);
                pos = std::string::npos;
                break;
            }
            *fields[f] = line.substr(pos, comma - pos);
            pos = comma + 1;
        }
        if (pos != std::string::npos && f == 3) item.data = line.substr(pos);
        for (char& c : item.type)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        file.items.push_back(item);
    }
    return file;
}

std::string menuItemRow(const MenuItem& item, const CSettings* settings) {
    // Type matching relies on parseMenuFile having upper-cased the type. BACK rows ignore the
    // label, and unknown types show the bare label.
    if (item.type == "GOTO") return cutRow("> " + item.label);
    if (item.type == "BACK") return "> Back";
    if (item.type == "CHOOSE") return chooseRow(item.label, item.target, item.data, settings);
    return cutRow(item.label);
}

int chooseCount(const std::string& options) {
    return static_cast<int>(std::count(options.begin(), options.end(), '|'));
}

int chooseIndex(const std::string& keys, const std::string& options, const CSettings* settings) {
    // The key values are joined into the shape an option's tail has, "=v1;v2;|", and the index is
    // the number of '|' before its first occurrence. Example: w=640 and h=480 give "=640;480;|",
    // found in the first option, so the index is 0. With null settings each value reads "?".
    std::string current = "=";
    for (const std::string& key : splitEnded(keys, ';')) {
        const char* value = settings ? settings->getString(key.c_str(), "?") : "?";
        current += value;
        current += ';';
    }
    current += '|';
    const size_t at = options.find(current);
    if (at == std::string::npos) return -1;
    return static_cast<int>(std::count(options.begin(), options.begin() + static_cast<long>(at), '|'));
}

std::string chooseRow(const std::string& label, const std::string& keys, const std::string& options,
                      const CSettings* settings) {
    const int index = chooseIndex(keys, options, settings);
    const int count = chooseCount(options);
    // The arrows mark which moves exist: "< " from index 1 on, and " >" while a later option
    // exists. An unmatched index shows "?", followed by " >" when there is any option.
    std::string choice = index > 0 ? "< " : "";
    if (index >= 0) {
        const std::string option = splitEnded(options, '|')[static_cast<size_t>(index)];
        choice += option.substr(0, option.find('='));
    } else {
        choice += "?";
    }
    if (index < count - 1) choice += " >";
    // The label is cut to 32 - len characters and padded to 33 - len, so a short label puts the
    // choice's end at column 33. Example: "< Big >" (7) cuts the label to 25 and pads it to 26.
    const int len = static_cast<int>(choice.size());
    const size_t cut = static_cast<size_t>(std::max(0, 32 - len));
    const size_t pad = static_cast<size_t>(std::max(0, 33 - len));
    std::string row = label.substr(0, std::min(cut, label.size()));
    if (row.size() < pad) row.append(pad - row.size(), ' ');
    return cutRow(row + choice);
}

bool chooseApply(const std::string& keys, const std::string& options, int index, CSettings& settings) {
    const std::vector<std::string> all = splitEnded(options, '|');
    if (index < 0 || index >= static_cast<int>(all.size())) return false;
    const std::string& option = all[static_cast<size_t>(index)];
    const size_t eq = option.find('=');
    const std::vector<std::string> names = splitEnded(keys, ';');
    const std::vector<std::string> values =
        eq == std::string::npos ? std::vector<std::string>() : splitEnded(option.substr(eq + 1), ';');
    // Names and values pair in order up to the shorter list. An option without '=' stores nothing
    // yet still returns true.
    for (size_t k = 0; k < names.size() && k < values.size(); ++k)
        settings.SET(names[k].c_str(), values[k].c_str());
    return true;
}

std::string overlayRow(int chainPosition, const char* name) {
    char mark[16];
    if (chainPosition < 0)
        std::snprintf(mark, sizeof mark, "( )");
    else
        std::snprintf(mark, sizeof mark, "(%d)", chainPosition);
    return cutRow(std::string(mark) + (name ? name : "null"));
}

std::string scenesRow(int type, const char* name, float weight) {
    const char* prefix = type == CSceneObject::KIND_SCENE     ? "S:"
                         : type == CSceneObject::KIND_FADE    ? "F:"
                         : type == CSceneObject::KIND_OVERLAY ? "O:"
                                                              : "?:";
    std::string row = std::string(prefix) + (name ? name : "null");
    // The kind prefix and the name fill exactly 25 columns, cut to 24 plus a space when longer.
    // The truncated weight follows after three spaces. Example: "S:Intro" with 12.7 gives 25
    // columns, then "   12".
    if (row.size() > 24)
        row = row.substr(0, 24) + " ";
    else
        row.append(25 - row.size(), ' ');
    char w[32];
    std::snprintf(w, sizeof w, "   %d", static_cast<int>(weight));
    return cutRow(row + w);
}

float stepWeight(float weight, bool up) {
    // Example: 199.5 up gives 200, 150 up gives 151, and 0.4 down gives 0.
    if (up) return weight > 199.0f ? 200.0f : weight + 1.0f;
    return weight < 1.0f ? 0.0f : weight - 1.0f;
}

const SoundRow* soundRows() { return kSoundRows; }

std::string soundRowText(const char* label, float value) {
    const std::string v = tenthsText(value);
    std::string row = label ? label : "";
    const size_t width = 21;
    // The value is right-aligned at column 21 when both fit: "Bass MIN" with "12.0" gets 9 spaces.
    if (row.size() + v.size() < width) row.append(width - row.size() - v.size(), ' ');
    return cutRow(row + v);
}

float soundRowStep(const SoundRow& row, bool up, CSettings& settings) {
    float v = settings.getFloat(row.key, 0.0f) + (up ? row.step : -row.step);
    settings.setFloat(row.key, v);
    // Example: Bass AMP at 7.95 raised by 0.1 stores 8.05, then 8.
    if (v < row.min || v > row.max) {
        v = v < row.min ? row.min : row.max;
        settings.setFloat(row.key, v);
    }
    return v;
}
