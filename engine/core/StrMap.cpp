#include "core/StrMap.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

const size_t kFoldMax = 1023;

char* copyText(const char* s) {
    size_t n = std::strlen(s);
    char* c = new char[n + 1];
    std::memcpy(c, s, n + 1);
    return c;
}

// Lower-cases key into buf; longer keys are cut at 1023 characters.
const char* fold(const char* key, char (&buf)[kFoldMax + 1]) {
    size_t i = 0;
    for (; key && key[i] && i < kFoldMax; ++i)
        buf[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[i])));
    buf[i] = '\0';
    return buf;
}

void replaceText(char*& slot, const char* value) {
    char* fresh = copyText(value);
    delete[] slot;
    slot = fresh;
}

} // namespace

// The tree is unbalanced (sorted input gives a list), so every walk over it is
// iterative: a long map must not exhaust the stack.
struct StrMap::Node {
    char* key;
    char* value;
    Node* left = nullptr;  // keys greater than this one
    Node* right = nullptr; // keys smaller than this one

    Node(const char* k, const char* v) : key(copyText(k)), value(copyText(v)) {}
    ~Node() {
        delete[] key;
        delete[] value;
    }
};

StrMap::~StrMap() { clear(); }

void StrMap::clear() {
    std::vector<Node*> todo;
    if (root_) todo.push_back(root_);
    while (!todo.empty()) {
        Node* n = todo.back();
        todo.pop_back();
        if (n->left) todo.push_back(n->left);
        if (n->right) todo.push_back(n->right);
        delete n;
    }
    root_ = nullptr;
}

void StrMap::set(const char* key, const char* value) {
    char buf[kFoldMax + 1];
    const char* k = fold(key, buf);
    if (!value) value = "";
    Node** link = &root_;
    while (*link) {
        int c = std::strcmp((*link)->key, k);
        if (c == 0) {
            replaceText((*link)->value, value);
            return;
        }
        link = c < 0 ? &(*link)->left : &(*link)->right;
    }
    *link = new Node(k, value);
}

const char* StrMap::get(const char* key) const {
    char buf[kFoldMax + 1];
    const char* k = fold(key, buf);
    const Node* n = root_;
    while (n) {
        int c = std::strcmp(n->key, k);
        if (c == 0) return n->value;
        n = c < 0 ? n->left : n->right;
    }
    return nullptr;
}

void StrMap::setPrefix(const char* prefix, const char* value) {
    char buf[kFoldMax + 1];
    const char* p = fold(prefix, buf);
    size_t len = std::strlen(p);
    if (!value) value = "";
    // Matching keys can lie anywhere in the tree: test every node.
    std::vector<Node*> todo;
    if (root_) todo.push_back(root_);
    while (!todo.empty()) {
        Node* n = todo.back();
        todo.pop_back();
        if (std::strncmp(n->key, p, len) == 0) replaceText(n->value, value);
        if (n->right) todo.push_back(n->right);
        if (n->left) todo.push_back(n->left);
    }
}

int StrMap::countTree(const Node* n) {
    int count = 0;
    std::vector<const Node*> todo;
    if (n) todo.push_back(n);
    while (!todo.empty()) {
        const Node* m = todo.back();
        todo.pop_back();
        ++count;
        if (m->left) todo.push_back(m->left);
        if (m->right) todo.push_back(m->right);
    }
    return count;
}

int StrMap::getCount() const { return countTree(root_); }

// Index n counts in descending key order: the left subtree (greater keys)
// comes first, then the node, then the right subtree.
const StrMap::Node* StrMap::nodeAt(int index) const {
    const Node* n = root_;
    while (n && index >= 0) {
        int b = countTree(n->left);
        if (index == b) return n;
        if (index < b) {
            n = n->left;
        } else {
            index -= b + 1;
            n = n->right;
        }
    }
    return nullptr;
}

const char* StrMap::getKey(int index) const {
    const Node* n = nodeAt(index);
    return n ? n->key : nullptr;
}

const char* StrMap::getValue(int index) const {
    const Node* n = nodeAt(index);
    return n ? n->value : nullptr;
}
