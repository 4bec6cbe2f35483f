#pragma once
// CTypes: the scene's interned types. A type's id is its index; ids 0..6 are
// fixed (void, int, float, int*, float*, softref int, softref float).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum TypeKind : uint32_t {
    TY_VOID = 0,
    TY_INT = 1,
    TY_FLOAT = 2,
    TY_POINTER = 3,
    TY_ARRAY = 4,
    TY_SOFTREF = 6,
};

enum FixedType : uint32_t {
    TID_VOID = 0,
    TID_INT = 1,
    TID_FLOAT = 2,
    TID_INT_PTR = 3,
    TID_FLOAT_PTR = 4,
    TID_INT_REF = 5,
    TID_FLOAT_REF = 6,
};

class CTypes;

class CType {
  public:
    CTypes* owner;
    uint32_t kind;
    uint32_t base;
    uint32_t second; // -1 for every type the language creates
    int32_t count;   // element count of an array

    // Size in words; 64-bit so that nested arrays cannot wrap.
    int64_t size() const;
    // Appends the type's text ("int ", "[4] float ", "softref(int )").
    void text(std::string& out) const;
    std::string text() const;
};

class CTypes {
  public:
    CTypes() { reset(); }
    void reset();
    uint32_t intern(uint32_t kind, uint32_t base, uint32_t second, int32_t count);
    const CType& get(uint32_t id) const {
        if (id >= types_.size()) invalid(id);
        return types_[id];
    }
    bool isValid(uint32_t id) const { return id < types_.size(); }
    uint32_t count() const { return static_cast<uint32_t>(types_.size()); }
    void dump() const;

  private:
    // Raises the failed consistency check of an unknown id.
    void invalid(uint32_t id) const;

    std::vector<CType> types_;
};
