/*
 * Holds the scene's types in one vector and hands out each type's index as its id. intern returns
 * the id of an equal entry or appends one, so equal descriptions always share an id. reset refills
 * the seven fixed types in TID order, and size and text resolve a base id through the owning
 * table, recursing through nested types.
 */
#include "scene/lang/usTypes.h"

#include "core/Log.h"
#include "core/ZeltException.h"

static const char kUnit[] = "usTypes";

void CTypes::reset() {
    types_.clear();
    intern(TY_VOID, 0, ~0u, 0);
    intern(TY_INT, 0, ~0u, 0);
    intern(TY_FLOAT, 0, ~0u, 0);
    intern(TY_POINTER, TID_INT, ~0u, 0);
    intern(TY_POINTER, TID_FLOAT, ~0u, 0);
    intern(TY_SOFTREF, TID_INT, ~0u, 0);
    intern(TY_SOFTREF, TID_FLOAT, ~0u, 0);
}

// A linear scan over every type. Each entry points back at this table, and a reference returned by
// get stays valid only until an append may reallocate the vector.
uint32_t CTypes::intern(uint32_t kind, uint32_t base, uint32_t second, int32_t count) {
    for (size_t i = 0; i < types_.size(); ++i) {
        const CType& t = types_[i];
        if (t.kind == kind && t.base == base && t.second == second && t.count == count)
            return static_cast<uint32_t>(i);
    }
    types_.push_back(CType{this, kind, base, second, count});
    return static_cast<uint32_t>(types_.size() - 1);
}

// Out of line, so that get() stays small enough to inline everywhere.
void CTypes::invalid(uint32_t id) const { ZELT_ASSERT(isValid(id)); }

int64_t CType::size() const {
    switch (kind) {
    case TY_VOID:
        return 0;
    case TY_INT:
    case TY_FLOAT:
    case TY_POINTER:
    case TY_SOFTREF:
        return 1;
    case TY_ARRAY: {
        // [1000000] of [1000000] int gives 10^12, just under the cap of 2^40, while [2000000] of
        // it gives the cap.
        int64_t s = static_cast<int64_t>(count) * owner->get(base).size();
        const int64_t cap = int64_t(1) << 40; // far beyond any data memory; keeps the product finite
        return s > cap ? cap : s;
    }
    default:
        throw ZeltException("Type not known - ", static_cast<int>(kind));
    }
}

void CType::text(std::string& out) const {
    switch (kind) {
    case TY_VOID:
        out += "void ";
        break;
    case TY_INT:
        out += "int ";
        break;
    case TY_FLOAT:
        out += "float ";
        break;
    // A pointer prints its base first and an array its count first, so an array of four int
    // pointers reads "[4] int * ".
    case TY_POINTER:
        owner->get(base).text(out);
        out += "* ";
        break;
    case TY_ARRAY:
        out += "[" + std::to_string(count) + "] ";
        owner->get(base).text(out);
        break;
    case TY_SOFTREF:
        out += "softref(";
        owner->get(base).text(out);
        out += ")";
        break;
    default:
        throw ZeltException("Type not known - ", static_cast<int>(kind));
    }
}

std::string CType::text() const {
    std::string s;
    text(s);
    return s;
}

void CTypes::dump() const {
    logInfo(SRCPOS, "TYPE DUMP");
    for (size_t i = 0; i < types_.size(); ++i) {
        std::string line = std::to_string(i) + " = \"" + types_[i].text() + "\"";
        logInfo(SRCPOS, line.c_str());
    }
}
