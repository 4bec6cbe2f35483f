#pragma once
// CSymTab: the scene's symbols, a tree of scopes. Global symbols, module
// symbols whose children are the module's declarations, function symbols
// whose children are their parameters and result variable.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum SymKind : int32_t {
    SYM_NEW = 0,
    SYM_MODULE = 1,
    SYM_TYPE = 2,
    SYM_VAR = 3,
    SYM_FUNC = 4,
};

struct SceneModule;

class CSym {
  public:
    int32_t kind = SYM_NEW;
    char name[256];
    int32_t value = 0;
    uint32_t type = 0;
    uint8_t flag = 0;              // parameters, the result variable, native functions
    SceneModule* module = nullptr; // module symbols and natives declared in a module header
    CSym* root = nullptr;          // first symbol of the list this one was inserted into
    CSym* parent = nullptr;        // symbol whose scope was open at the declaration
    CSym* children = nullptr;      // first symbol of this symbol's own scope
    CSym* next = nullptr;          // next symbol of the same list
    CSym* last = nullptr;          // the list's last symbol, kept on its first symbol only

    // "parent.name", recursively; the name alone at global level.
    void fullName(char* buf, size_t max) const;
    std::string fullName() const;
};

class CSymTab {
  public:
    enum { STACK_MAX = 256 };

    CSymTab();
    ~CSymTab();
    CSymTab(const CSymTab&) = delete;
    CSymTab& operator=(const CSymTab&) = delete;

    void init();
    void clear();
    CSym* lookup(const char* name) const;
    bool exists(const char* name) const { return lookup(name) != nullptr; }
    CSym* declare(int32_t kind, const char* name);
    CSym* declareGlobal(int32_t kind, const char* name);
    void push(CSym* sym);
    void pop();
    int paramCount(const CSym* fn) const;
    CSym* param(const CSym* fn, int k) const;
    void dump() const;

    int depth() const { return depth_; }
    CSym* currentRoot() const { return root_; }
    CSym* currentParent() const { return parent_; }
    // The first symbol of the global list (walk it with `next`).
    CSym* globals() const;

  private:
    // One entry of the name index: the first symbol of a name in one list.
    struct Slot {
        const CSym* head; // the list's first symbol; null: the slot is free
        CSym* sym;
        uint32_t hash; // of the name
    };
    enum { BLOCK_SYMS = 64, INDEX_MIN = 256 };

    CSym* make(int32_t kind, const char* name);
    void appendTo(CSym* head, CSym* sym);
    CSym* find(const CSym* head, const char* name, uint32_t hash) const;
    void index(const CSym* head, CSym* sym, uint32_t hash);

    CSym* root_ = nullptr;
    CSym* parent_ = nullptr;
    CSym* stack_[STACK_MAX];
    int depth_ = 0;
    // The symbols, in blocks that never move; the last block fills up first.
    std::vector<std::unique_ptr<CSym[]>> blocks_;
    int blockUsed_ = BLOCK_SYMS;
    // Per list (keyed by its first symbol): name -> first symbol of that name,
    // one open-addressed table for all lists. Lookups walk no lists and hash
    // the name once; the earlier declaration still wins.
    std::vector<Slot> index_;
    size_t indexUsed_ = 0;
};
