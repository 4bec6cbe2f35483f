#include "scene/lang/usSymTab.h"

#include "core/Log.h"
#include "core/ZeltException.h"

#include <cstdio>
#include <cstring>

static const char kUnit[] = "usSymTab";

void CSym::fullName(char* buf, size_t max) const {
    if (!buf || max == 0) return;
    std::snprintf(buf, max, "%s", fullName().c_str());
}

std::string CSym::fullName() const {
    // Iterative, outermost first.
    std::vector<const CSym*> chain;
    for (const CSym* s = this; s; s = s->parent)
        chain.push_back(s);
    std::string out;
    for (size_t i = chain.size(); i-- > 0;) {
        if (!out.empty() || i + 1 < chain.size()) out += ".";
        out += chain[i]->name;
    }
    return out;
}

CSymTab::CSymTab() { init(); }
CSymTab::~CSymTab() = default;

void CSymTab::init() {
    owned_.clear();
    index_.clear();
    tail_.clear();
    root_ = parent_ = nullptr;
    depth_ = 0;
    declare(SYM_TYPE, "void")->type = 0;
    declare(SYM_TYPE, "int")->type = 1;
    declare(SYM_TYPE, "float")->type = 2;
}

void CSymTab::clear() { init(); }

CSym* CSymTab::lookup(const char* name) const {
    if (!name) return nullptr;
    auto search = [&](const CSym* head) -> CSym* {
        if (!head) return nullptr;
        auto it = index_.find(head);
        if (it == index_.end()) return nullptr;
        auto f = it->second.find(name);
        return f == it->second.end() ? nullptr : f->second;
    };
    if (CSym* s = search(root_)) return s;
    for (int i = depth_ - 1; i >= 0; --i)
        if (CSym* s = search(stack_[i])) return s;
    return nullptr;
}

CSym* CSymTab::make(int32_t kind, const char* name) {
    owned_.push_back(std::make_unique<CSym>());
    CSym* s = owned_.back().get();
    s->kind = kind;
    std::snprintf(s->name, sizeof s->name, "%s", name ? name : "");
    s->parent = parent_;
    return s;
}

void CSymTab::appendTo(CSym* head, CSym* sym) {
    CSym*& tail = tail_[head];
    if (tail) tail->next = sym;
    tail = sym;
    sym->root = head;
    index_[head].emplace(sym->name, sym); // keeps an earlier symbol of the same name
}

CSym* CSymTab::declare(int32_t kind, const char* name) {
    CSym* s = make(kind, name);
    if (!root_) root_ = s;
    appendTo(root_, s);
    if (parent_) parent_->children = root_;
    return s;
}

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
    parent_ = root_ ? root_->parent : nullptr;
}

CSym* CSymTab::globals() const {
    if (depth_ > 0) return stack_[0];
    return root_;
}

int CSymTab::paramCount(const CSym* fn) const {
    ZELT_ASSERT(fn && fn->kind == SYM_FUNC);
    int lowest = 0;
    for (const CSym* c = fn->children; c; c = c->next)
        if (c->kind == SYM_VAR && c->flag == 1 && std::strcmp(c->name, "result") != 0 && c->value < lowest)
            lowest = c->value;
    return -lowest;
}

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
        if (s->next) todo.push_back(s->next);
        if (s->children) todo.push_back(s->children);
    }
}
