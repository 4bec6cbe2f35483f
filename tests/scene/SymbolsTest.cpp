/*
 * Checks the scene language's type table and symbol table. The CTypes tests pin the entries a
 * fresh table starts with, interning of repeated descriptions, the text and size each kind of type
 * reports, and the error for an unknown kind. The CSymTab tests cover the built-in type symbols,
 * scope push and pop with shadowing, the bound on scope depth, the parameter and result slots of
 * compiled functions, and the order of the symbol dump. The function cases compile real source
 * into a CProgram through scenetest::compile and then inspect its symbols.
 */
#include "core/ZeltException.h"
#include "scene/lang/usSymTab.h"
#include "scene/lang/usTypes.h"
#include "tests/scene/SceneTestUtil.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

TEST(Types, FixedIdsAndInterning) {
    CTypes t;
    // A fresh table already holds seven types, with ids 0 to 6, so the first new description gets
    // id 7.
    EXPECT_EQ(t.count(), 7u);
    // Describing a type that is among the fixed entries returns its fixed id instead of adding a
    // row: pointer to int is id 3 and softref to float is id 6.
    EXPECT_EQ(t.intern(TY_POINTER, TID_INT, ~0u, 0), 3u);
    EXPECT_EQ(t.intern(TY_SOFTREF, TID_FLOAT, ~0u, 0), 6u);
    uint32_t a = t.intern(TY_ARRAY, TID_INT, ~0u, 4);
    EXPECT_EQ(a, 7u);
    // The same array description returns the existing id 7 rather than a new 8, which is why 8 is
    // still invalid below.
    EXPECT_EQ(t.intern(TY_ARRAY, TID_INT, ~0u, 4), 7u);
    EXPECT_TRUE(t.isValid(7));
    EXPECT_FALSE(t.isValid(8));
    EXPECT_THROW(t.get(8), ZeltException);
    // reset drops the interned types but keeps the seven fixed ones.
    t.reset();
    EXPECT_EQ(t.count(), 7u);
}

TEST(Types, TextsAndSizes) {
    CTypes t;
    uint32_t f4 = t.intern(TY_ARRAY, TID_FLOAT, ~0u, 4);
    uint32_t pf4 = t.intern(TY_POINTER, f4, ~0u, 0);
    uint32_t i4 = t.intern(TY_ARRAY, TID_INT, ~0u, 4);
    // A nested array multiplies the counts, so 3 times 4 gives size 12, and its text lists the
    // outer bound first.
    uint32_t i3x4 = t.intern(TY_ARRAY, i4, ~0u, 3);
    // intern accepts kind 5 without complaint; the failure only shows when the type's size is
    // asked for.
    uint32_t bad = t.intern(5, TID_INT, ~0u, 0);
    struct Case {
        uint32_t id;
        const char* text;
        int64_t size;
    } cases[] = {
        {TID_VOID, "void ", 0},
        {TID_INT, "int ", 1},
        {TID_FLOAT, "float ", 1},
        {TID_INT_PTR, "int * ", 1},
        {TID_INT_REF, "softref(int )", 1},
        {f4, "[4] float ", 4},
        {pf4, "[4] float * ", 1},
        {i3x4, "[3] [4] int ", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(t.get(c.id).text(), c.text);
        EXPECT_EQ(t.get(c.id).size(), c.size);
    }
    // The message carries the unknown kind number that size() met.
    try {
        t.get(bad).size();
        FAIL();
    } catch (const ZeltException& e) {
        EXPECT_STREQ(e.text(), "Type not known -  5");
    }
}

TEST(SymTab, TypeSymbolsAndCaseSensitiveLookup) {
    CSymTab s;
    // Before anything is declared, the table already knows int as a type symbol with type id 1.
    CSym* i = s.lookup("int");
    ASSERT_TRUE(i);
    EXPECT_EQ(i->kind, SYM_TYPE);
    EXPECT_EQ(i->type, 1u);
    EXPECT_EQ(s.lookup("INT"), nullptr);
    EXPECT_FALSE(s.exists("x"));
}

TEST(SymTab, ScopesHideOuterNamesAndEarlierDeclarationWins) {
    CSymTab s;
    CSym* g = s.declare(SYM_VAR, "x");
    g->value = 1;
    s.declare(SYM_VAR, "x")->value = 2; // same list: the earlier one wins
    EXPECT_EQ(s.lookup("x")->value, 1);
    CSym* f = s.declare(SYM_FUNC, "f");
    // After push, new declarations get f as their parent, so the inner x hides the global x and
    // becomes f's first child.
    s.push(f);
    CSym* inner = s.declare(SYM_VAR, "x");
    inner->value = 3;
    EXPECT_EQ(s.lookup("x"), inner);
    EXPECT_EQ(inner->parent, f);
    EXPECT_EQ(f->children, inner);
    // fullName joins parent names with a dot, and a global symbol has just its own name.
    EXPECT_EQ(inner->fullName(), "f.x");
    // declareGlobal puts k in the outermost list, so lookup finds it after pop, but its parent is
    // still the scope that was open.
    CSym* k = s.declareGlobal(SYM_VAR, "k");
    s.pop();
    EXPECT_EQ(s.lookup("x"), g);
    EXPECT_EQ(s.lookup("k"), k); // a constant declared inside a scope is global
    EXPECT_EQ(s.lookup("k")->parent, f);
    EXPECT_EQ(g->fullName(), "x");
}

TEST(SymTab, ScopeStackLimits) {
    static const char kUnit[] = "usSymTab";
    (void)kUnit;
    CSymTab s;
    EXPECT_THROW(s.pop(), ZeltException);
    CSym* f = s.declare(SYM_FUNC, "f");
    // STACK_MAX pushes fill the scope stack exactly, and one more must fail an assertion whose
    // text names the unit.
    for (int i = 0; i < CSymTab::STACK_MAX; ++i)
        s.push(f);
    try {
        s.push(f);
        FAIL();
    } catch (const ZeltException& e) {
        EXPECT_EQ(std::string(e.text()).rfind("Assert failed on  usSymTab ", 0), 0u) << e.text();
    }
}

// Parameters and the result get negative slot values. With two parameters the result is -3, with
// none it is -1, and a void function has no result child. A trailing comma adds no parameter.
TEST(SymTab, ParametersAndResultOfCompiledFunctions) {
    struct Case {
        const char* src;
        int count;
        int result; // value of result, 0 when there is none
    } cases[] = {
        {"native int f(int a, int b) { }", 2, -3},
        {"native float f() { }", 0, -1},
        {"native void f(float a) { }", 1, 0},
        {"native int f(int a, ) { }", 1, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        CProgram p;
        ASSERT_EQ(scenetest::compile(p, {c.src}), "");
        CSym* f = p.symbols.lookup("f");
        ASSERT_TRUE(f);
        EXPECT_EQ(p.symbols.paramCount(f), c.count);
        CSym* r = nullptr;
        // The result slot is found by walking f's children for the name result.
        for (CSym* k = f->children; k; k = k->next)
            if (std::string(k->name) == "result") r = k;
        EXPECT_EQ(r ? r->value : 0, c.result);
    }
    CProgram p;
    ASSERT_EQ(scenetest::compile(p, {"native int f(int a, int b) { }"}), "");
    CSym* f = p.symbols.lookup("f");
    // param counts from the last parameter, so index 1 is b and index 2 is a. An int parameter is
    // stored with type TID_INT_REF.
    EXPECT_STREQ(p.symbols.param(f, 2)->name, "a");
    EXPECT_STREQ(p.symbols.param(f, 1)->name, "b");
    EXPECT_EQ(p.symbols.param(f, 2)->value, -2);
    EXPECT_EQ(p.symbols.param(f, 2)->type, static_cast<uint32_t>(TID_INT_REF));
}

TEST(SymTab, DumpWalksTheTreeDepthFirst) {
    CProgram p;
    ASSERT_EQ(scenetest::compile(p, {"native int f(int a) { } float g;"}), "");
    LogCapture log;
    p.symbols.dump();
    auto lines = log.lines();
    std::string all;
    for (auto& l : lines)
        all += l + "\n";
    EXPECT_NE(all.find(">SYMBOL DUMP"), std::string::npos);
    EXPECT_NE(all.find(">Symbol dump CURRENT_PARENT [null]"), std::string::npos);
    // Positions in the joined log prove depth-first order: f, then its children a and result, then
    // the next global g.
    size_t fpos = all.find("CSym::dump() [f]"), apos = all.find("CSym::dump() [f.a]"),
           rpos = all.find("CSym::dump() [f.result]"), gpos = all.find("CSym::dump() [g]");
    ASSERT_NE(fpos, std::string::npos);
    EXPECT_LT(fpos, apos);
    EXPECT_LT(apos, rpos);
    EXPECT_LT(rpos, gpos);
}

} // namespace
