/*
 * Keeps the scene's symbols as one singly linked list per scope, with each scope's list hung on
 * the children field of the symbol that opened it. make takes symbols from fixed blocks, appendTo
 * links them into a list, and index records the first symbol of each name per list in one hash
 * table shared by all lists. push and pop move root_ and parent_ between scopes and save the outer
 * lists on stack_, so stack_[0] holds the global list whenever a scope is open. lookup searches
 * the current list and then the saved lists from innermost outward.
 */
#include "scene/lang/usSymTab.h"

#include "core/Log.h"
#include "core/ZeltException.h"

#include <cstdio>
#include <cstring>

static const char kUnit[] = "usSymTab";

// The dotted name is truncated to max - 1 characters; a null buffer or zero size writes nothing.
void CSym::fullName(char* buf, size_t max) const {
    if (!buf || max == 0) return;
    std::snprintf(buf, max, "%s", fullName().c_str());
}

// Collects the chain through parent from this symbol outward, then joins it from the far end, so x
// declared under f, itself under m, gives "m.f.x".
std::string CSym::fullName() const {
    // Iterative, outermost first.
    std::vector<const CSym*> chain;
    for (const CSym* s = this; s; s = s->parent)
        chain.push_back(s);
    std::string out;
    for (size_t i = chain.size(); i-- > 0;) {
        // A dot goes before every name but the outermost one, even when the outermost name is
        // empty.
        if (!out.empty() || i + 1 < chain.size()) out += ".";
        out += chain[i]->name;
    }
    return out;
}

CSymTab::CSymTab() { init(); }
CSymTab::~CSymTab() = default;

namespace {
// FNV-1a of a name.
uint32_t nameHash(const char* name) {
    uint32_t h = 2166136261u;
    // Bytes are read as unsigned, so names with high-bit characters hash alike whether char is
    // signed or not.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        h = (h ^ *p) * 16777619u;
    return h;
}

// Names are short: a loop here beats a call into the C library.
bool sameName(const char* a, const char* b) {
    // Stops at the first differing byte; reaching a terminator while still equal means both
    // strings ended together.
    for (; *a == *b; ++a, ++b)
        if (!*a) return true;
    return false;
}

// The key is the list, given by its first symbol's address, plus the name hash, so equal names in
// different scopes take different slots. The mask needs a power-of-two table size, which INDEX_MIN
// and doubling keep.
size_t slotOf(const CSym* head, uint32_t hash, size_t mask) {
    uint64_t h = (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(head)) >> 4) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>((h >> 32) ^ hash) & mask;
}
} // namespace

// Frees every symbol block, so any CSym pointer handed out earlier dangles after init or clear.
// blockUsed_ at BLOCK_SYMS makes the next make allocate a fresh block.
void CSymTab::init() {
    blocks_.clear();
    blockUsed_ = BLOCK_SYMS;
    index_.assign(INDEX_MIN, Slot{nullptr, nullptr, 0});
    indexUsed_ = 0;
    root_ = parent_ = nullptr;
    depth_ = 0;
    // Declared with no scope open, so void heads the global list; the type values 0, 1 and 2 equal
    // the TID_VOID, TID_INT and TID_FLOAT ids of CTypes.
    declare(SYM_TYPE, "void")->type = 0;
    declare(SYM_TYPE, "int")->type = 1;
    declare(SYM_TYPE, "float")->type = 2;
}

void CSymTab::clear() { init(); }

// Linear probing ends at a match or a free slot. A free slot always exists because index keeps the
// table at most half full, and no deletion markers are needed since entries go only all at once in
// init.
CSym* CSymTab::find(const CSym* head, const char* name, uint32_t hash) const {
    const size_t mask = index_.size() - 1;
    for (size_t i = slotOf(head, hash, mask);; i = (i + 1) & mask) {
        const Slot& s = index_[i];
        if (!s.head) return nullptr;
        if (s.head == head && s.hash == hash && sameName(s.sym->name, name)) return s.sym;
    }
}

void CSymTab::index(const CSym* head, CSym* sym, uint32_t hash) {
    if (find(head, sym->name, hash)) return; // an earlier symbol of the same name stays
    // With 256 slots and 128 used, (128 + 1) * 2 = 258 > 256, so the table doubles to 512 and
    // every entry is placed again under the new mask.
    if ((indexUsed_ + 1) * 2 > index_.size()) {
        std::vector<Slot> old(index_.size() * 2, Slot{nullptr, nullptr, 0});
        old.swap(index_);
        const size_t mask = index_.size() - 1;
        for (const Slot& s : old) {
            if (!s.head) continue;
            size_t i = slotOf(s.head, s.hash, mask);
            while (index_[i].head)
                i = (i + 1) & mask;
            index_[i] = s;
        }
    }
    size_t mask = index_.size() - 1;
    size_t i = slotOf(head, hash, mask);
    while (index_[i].head)
        i = (i + 1) & mask;
    index_[i] = Slot{head, sym, hash};
    ++indexUsed_;
}

// The hash is computed once for all lists. The first hit wins, so an inner name hides an outer
// one.
CSym* CSymTab::lookup(const char* name) const {
    if (!name) return nullptr;
    const uint32_t hash = nameHash(name);
    if (root_)
        if (CSym* s = find(root_, name, hash)) return s;
    for (int i = depth_ - 1; i >= 0; --i)
        if (stack_[i])
            if (CSym* s = find(stack_[i], name, hash)) return s;
    return nullptr;
}

// Blocks are never moved or freed until init, so a returned pointer stays valid while later
// symbols are made. parent records the scope open now.
CSym* CSymTab::make(int32_t kind, const char* name) {
    if (blockUsed_ == BLOCK_SYMS) {
        blocks_.emplace_back(new CSym[BLOCK_SYMS]);
        blockUsed_ = 0;
    }
    CSym* s = &blocks_.back()[blockUsed_++];
    s->kind = kind;
    // The name is cut to the room it has, as it always was.
    size_t len = name ? std::strlen(name) : 0;
    if (len > sizeof s->name - 1) len = sizeof s->name - 1;
    if (len) std::memcpy(s->name, name, len);
    s->name[len] = 0;
    s->parent = parent_;
    return s;
}

// The tail lives on the list's first symbol, so appending takes constant time. When sym is that
// first symbol, head->last is still null, so sym becomes its own last and its own root.
void CSymTab::appendTo(CSym* head, CSym* sym) {
    if (head->last) head->last->next = sym;
    head->last = sym;
    sym->root = head;
    index(head, sym, nameHash(sym->name));
}

// The first symbol of an empty scope becomes root_, and parent_->children points at it; this is
// how push later finds the scope's list again.
CSym* CSymTab::declare(int32_t kind, const char* name) {
    CSym* s = make(kind, name);
    if (!root_) root_ = s;
    appendTo(root_, s);
    if (parent_) parent_->children = root_;
    return s;
}

// Finds the global head without leaving the scope: stack_[0] while a scope is open, the current
// list at depth zero, else the root of parent_'s outermost ancestor. make still gives the symbol
// parent_ as its parent.
CSym* CSymTab::declareGlobal(int32_t kind, const char* name) {
    CSym* head = nullptr;
    if (depth_ > 0) {
        head = stack_[0];
    } else if (root_) {
        head = root_;
    } else if (parent_) {
        const CSym* p = parent_;
        while (p->parent)
            p = p->parent;
        head = p->root;
    }
    CSym* s = make(kind, name);
    if (!head) {
        // No global list yet: this symbol starts it.
        head = s;
        if (depth_ == 0) root_ = s;
    }
    appendTo(head, s);
    return s;
}

// root_ stays null until the first declare inside the scope, which hangs the new list on
// sym->children.
void CSymTab::push(CSym* sym) {
    ZELT_ASSERT(depth_ < STACK_MAX);
    ZELT_ASSERT(sym != nullptr);
    stack_[depth_++] = root_;
    parent_ = sym;
    root_ = sym->children;
}

void CSymTab::pop() {
    ZELT_ASSERT(depth_ > 0);
    --depth_;
    root_ = stack_[depth_];
    // The restored list's first symbol carries the scope that was open at its declaration; an
    // empty restored list leaves parent_ null.
    parent_ = root_ ? root_->parent : nullptr;
}

CSym* CSymTab::globals() const {
    if (depth_ > 0) return stack_[0];
    return root_;
}

// Parameters are flag-1 variables in negative slots -1, -2, ...; the count is the negated lowest
// slot, so slots -1, -2 and -3 give 3. The result variable is excluded by name.
int CSymTab::paramCount(const CSym* fn) const {
    ZELT_ASSERT(fn && fn->kind == SYM_FUNC);
    int lowest = 0;
    for (const CSym* c = fn->children; c; c = c->next)
        if (c->kind == SYM_VAR && c->flag == 1 && std::strcmp(c->name, "result") != 0 && c->value < lowest)
            lowest = c->value;
    return -lowest;
}

// Returns the symbol in slot -k, so k counts from 1.
CSym* CSymTab::param(const CSym* fn, int k) const {
    ZELT_ASSERT(fn && fn->kind == SYM_FUNC);
    for (CSym* c = fn->children; c; c = c->next)
        if (c->kind == SYM_VAR && c->flag == 1 && c->value == -k) return c;
    logFatal(SRCPOS, "Symbol number not found for function", fn->name);
}

void CSymTab::dump() const {
    logInfo(SRCPOS, "SYMBOL DUMP");
    for (int i = 0; i < depth_; ++i)
        logInfo(SRCPOS, "SYMBOL STACK", stack_[i] ? stack_[i]->fullName().c_str() : "null");
    logInfo(SRCPOS, "Symbol dump CURRENT_ROOT", root_ ? root_->name : "null");
    logInfo(SRCPOS, "Symbol dump CURRENT_PARENT", parent_ ? parent_->name : "null");
    // Depth first without recursion: a symbol, its children, then its next sibling.
    std::vector<const CSym*> todo;
    if (const CSym* g = globals()) todo.push_back(g);
    while (!todo.empty()) {
        const CSym* s = todo.back();
        todo.pop_back();
        logInfo(SRCPOS, "CSym::dump()", s->fullName().c_str());
        // next is pushed before children, so, last in first out, a symbol's children are logged
        // before its later siblings.
        if (s->next) todo.push_back(s->next);
        if (s->children) todo.push_back(s->children);
    }
}
