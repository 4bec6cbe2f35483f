#pragma once
// CSymTab: the scene's symbols, a tree of scopes. Global symbols, module
// symbols whose children are the module's declarations, function symbols
// whose children are their parameters and result variable.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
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
    CSym* make(int32_t kind, const char* name);
    void appendTo(CSym* head, CSym* sym);

    CSym* root_ = nullptr;
    CSym* parent_ = nullptr;
    CSym* stack_[STACK_MAX];
    int depth_ = 0;
    std::vector<std::unique_ptr<CSym>> owned_;
    // Per list (keyed by its first symbol): name -> first symbol of that name.
    // Lookups walk no lists; the earlier declaration still wins.
    std::unordered_map<const CSym*, std::unordered_map<std::string, CSym*>> index_;
    // The last symbol of each list, so appending does not walk it.
    std::unordered_map<const CSym*, CSym*> tail_;
};
