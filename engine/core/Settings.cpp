/*
 * Stores settings in an unbalanced binary search tree ordered by strcmp, whose first node is the
 * "root" entry made by the constructor. find and insert walk it from root_, cutting the key to 255
 * characters first, so a long key finds the node stored under its cut form. SET and load both tell
 * the store listener before storing; SET logs and warns on new keys, while load inserts silently
 * and takes the description from the file. save writes the tree back in key order, one
 * tab-separated line per node.
 */
#include "core/Settings.h"

#include "core/Log.h"
#include "core/Os.h"
#include "core/ZeltException.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static const char kUnit[] = "Settings";

namespace {

// Copies at most 255 characters; longer texts are cut.
void copyField(char (&dst)[256], const char* src) {
    if (!src) src = "";
    // strnlen stops at 255, so the terminator always fits: a 300-character text keeps its first
    // 255.
    size_t n = strnlen(src, 255);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// Tabs and line ends in a key or value would break the file's columns; a line
// end in a description would split its line. They are written as blanks.
void writeField(FILE* f, const char* text, bool keepTabs) {
    for (const char* c = text; *c; ++c) {
        char ch = *c;
        if (ch == '\n' || ch == '\r' || (ch == '\t' && !keepTabs)) ch = ' ';
        std::fputc(ch, f);
    }
}

} // namespace

CSettings::CSettings() : root_(new SettingNode) {
    copyField(root_->key, "root");
    copyField(root_->value, "-");
    copyField(root_->description, "the root node");
}

// An explicit stack instead of recursion, since an unbalanced tree can be as deep as it has nodes;
// null children are pushed and skipped.
CSettings::~CSettings() {
    std::vector<SettingNode*> todo{root_};
    while (!todo.empty()) {
        SettingNode* n = todo.back();
        todo.pop_back();
        if (!n) continue;
        todo.push_back(n->left);
        todo.push_back(n->right);
        delete n;
    }
}

SettingNode* CSettings::find(const char* key) const {
    char k[256];
    copyField(k, key);
    SettingNode* n = root_;
    while (n) {
        int c = std::strcmp(k, n->key);
        if (c == 0) return n;
        n = c < 0 ? n->left : n->right;
    }
    return nullptr;
}

SettingNode* CSettings::insert(const char* key, const char* value, const char* description) {
    char k[256];
    copyField(k, key);
    SettingNode** link = &root_;
    while (*link) {
        int c = std::strcmp(k, (*link)->key);
        if (c == 0) break;
        link = c < 0 ? &(*link)->left : &(*link)->right;
    }
    // An existing key keeps its node, with value and description both overwritten.
    if (!*link) *link = new SettingNode;
    SettingNode* n = *link;
    copyField(n->key, k);
    copyField(n->value, value);
    copyField(n->description, description);
    return n;
}

void CSettings::SET(const char* key, const char* value) {
    if (!key) logFatal(SRCPOS, "Null Key");
    if (!value) logFatal(SRCPOS, "Null Value");
    logInfo(SRCPOS, "CSettings::SET", key);
    // The listener sees the value as given, before it is cut to 255 characters.
    tellListener(key, value);
    if (SettingNode* n = find(key)) {
        // Only the value changes; the description read from the file stays.
        copyField(n->value, value);
        return;
    }
    insert(key, value, "");
    logWarn(SRCPOS, "Key does not exist", key);
}

void CSettings::setInt(const char* key, int value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", value);
    SET(key, buf);
}

void CSettings::setFloat(const char* key, float value) {
    char buf[512];
    // "%f" writes six decimals: 0.5 is stored as "0.500000".
    std::snprintf(buf, sizeof buf, "%f", value);
    SET(key, buf);
}

const char* CSettings::getString(const char* key, const char* def) const {
    const SettingNode* n = key ? find(key) : nullptr;
    return n ? n->value : def;
}

int CSettings::getInt(const char* key, int def) const {
    const SettingNode* n = key ? find(key) : nullptr;
    // atoi gives 0 for a value that is not a number; def applies only when the key is missing or
    // null.
    return n ? std::atoi(n->value) : def;
}

float CSettings::getFloat(const char* key, float def) const {
    const SettingNode* n = key ? find(key) : nullptr;
    return n ? static_cast<float>(std::atof(n->value)) : def;
}

int CSettings::load(const char* path) {
    // Binary mode: a Ctrl-Z byte would end a text-mode read on Windows and lose
    // every key after it. The CR of a Windows line end is dropped below.
    FILE* f = path ? os::openFile(path, "rb") : nullptr;
    if (!f) return -1;
    char line[1024];
    // A line longer than 1023 characters arrives in pieces, each read as a line.
    while (std::fgets(line, sizeof line, f)) {
        if (char* lf = std::strchr(line, '\n')) *lf = '\0';
        size_t len = std::strlen(line);
        if (len > 0 && line[len - 1] == '\r') line[len - 1] = '\0';
        const char* key = line;
        const char* value = "";
        const char* description = "";
        // Text before the first tab is the key, up to the second tab the value, and the rest, tabs
        // included, the description. A line without a tab stores its whole text as a key with an
        // empty value; a blank line stores the empty key.
        if (char* tab = std::strchr(line, '\t')) {
            *tab = '\0';
            value = tab + 1;
            if (char* tab2 = std::strchr(tab + 1, '\t')) {
                *tab2 = '\0';
                description = tab2 + 1;
            }
        }
        tellListener(key, value);
        insert(key, value, description);
    }
    std::fclose(f);
    return 0;
}

void CSettings::save(const char* path) {
    FILE* f = path ? os::openFile(path, "w") : nullptr;
    ZELT_ASSERT(f != nullptr);
    // In-order walk: keys come out in ascending byte order.
    std::vector<const SettingNode*> stack;
    const SettingNode* n = root_;
    while (n || !stack.empty()) {
        while (n) {
            stack.push_back(n);
            n = n->left;
        }
        n = stack.back();
        stack.pop_back();
        writeField(f, n->key, false);
        std::fputc('\t', f);
        writeField(f, n->value, false);
        std::fputc('\t', f);
        // Tabs may stay in the description: it is the last column, and load takes everything after
        // the second tab.
        writeField(f, n->description, true);
        std::fputc('\n', f);
        n = n->right;
    }
    std::fclose(f);
}
