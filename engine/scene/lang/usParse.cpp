/*
 * Compiles one scene-language file into a CProgram in a single recursive-descent pass without a
 * syntax tree: each rule emits stack-machine code into p_.code as it parses, reserves globals in
 * p_.data and declares names in p_.symbols. A module entry opens the module's header with a second
 * lexer, swaps lex_, parses the header with the module symbol pushed as scope, then restores the
 * file's lexer. Expression rules return type ids; a softref type marks a place whose value still
 * needs a GET, and load, convert and unify turn places into values and align int with float. Jumps
 * are emitted with target 0 and patched once the target is known.
 */
#include "scene/lang/usParse.h"

#include "core/Log.h"
#include "core/ZeltException.h"
#include "scene/lang/usLex.h"
#include "scene/lang/usOpcodes.h"
#include "scene/lang/usProgram.h"
#include "scene/lang/usWord.h"

#include <cctype>
#include <cstring>
#include <string>

static const char kUnit[] = "usParse";

namespace {

// Counted by Deeper in statement, assignment and unary, so overly deep input ends in a compile
// error.
const int NEST_MAX = 128;       // statement and expression nesting
const int TYPE_SUFFIX_MAX = 64; // '*' and '[n]' on one type

std::string cut63(const char* s) { return std::string(s).substr(0, 63); }

class Parser {
  public:
    Parser(CProgram& p, CLEX* lex) : p_(p), lex_(lex) {}

    // file: ( "native" | "scene" | "fade" | "overlay" module-list ) declarations
    void file() {
        // A header starts with "native" and has no module list. A first word other than the three
        // kinds is accepted only once p_.kind is set, as it is for headers read during an outer
        // file's module list; the word is then skipped and a module list must follow.
        const char* word = lex_->text();
        if (std::strcmp(word, "native") == 0) {
            next();
        } else {
            if (std::strcmp(word, "scene") == 0) {
                p_.kind = PROGRAM_SCENE;
            } else if (std::strcmp(word, "fade") == 0) {
                p_.kind = PROGRAM_FADE;
            } else if (std::strcmp(word, "overlay") == 0) {
                p_.kind = PROGRAM_OVERLAY;
            } else if (p_.kind == PROGRAM_NONE) {
                error("Unknown Module Type");
            }
            next();
            moduleList();
        }
        declarations();
    }

  private:
    // Raises the compile error with the lexer's context and position.
    [[noreturn]] void error(const std::string& message, const std::string& detail = "") {
        // The line and column passed to the exception are read after context has advanced the
        // lexer four tokens.
        char ctx[1024];
        lex_->context(ctx, sizeof ctx);
        throw ParseException(message.c_str(), detail.c_str(), lex_->fileName(), lex_->column(), lex_->line(),
                             ctx);
    }
    [[noreturn]] void wanted(uint32_t kind) {
        char name[64];
        CLEX::tokenName(name, sizeof name, kind);
        error("Syntax Error - wanted ", name);
    }
    void next() { lex_->next(); }
    uint32_t tok() const { return lex_->kind(); }
    void need(uint32_t kind) {
        if (tok() != kind) wanted(kind);
    }
    void expect(uint32_t kind) {
        need(kind);
        next();
    }

    // Each guarded rule raises nest_ on entry and lowers it again when the rule returns or an
    // error unwinds through it.
    struct Deeper {
        Parser& p;
        explicit Deeper(Parser& parser) : p(parser) {
            if (++p.nest_ > NEST_MAX) p.error("Nesting too deep");
        }
        ~Deeper() { --p.nest_; }
    };

    // Types
    const CType& type(uint32_t id) const { return p_.types.get(id); }
    uint32_t kindOf(uint32_t id) const { return type(id).kind; }
    uint32_t baseOf(uint32_t id) const { return type(id).base; }
    int64_t sizeOf(uint32_t id) const { return type(id).size(); }
    std::string textOf(uint32_t id) const { return type(id).text(); }
    uint32_t softref(uint32_t t) { return p_.types.intern(TY_SOFTREF, t, ~0u, 0); }
    // Variables keep pointer, array and softref types; scalars become places.
    uint32_t storage(uint32_t t) {
        uint32_t k = kindOf(t);
        return k == TY_POINTER || k == TY_ARRAY || k == TY_SOFTREF ? t : softref(t);
    }

    // Data memory
    int reserve(int64_t words) {
        // Returns the data index of the first new word. A negative size or a total above
        // DATA_WORDS_MAX is a compile error; a size of 0 only returns the current end, which the
        // string literal case uses.
        int at = p_.data.getCount();
        if (words < 0 || at + words > CProgram::DATA_WORDS_MAX) error("Out of data memory");
        growData(static_cast<int>(words));
        p_.data.addZeros(static_cast<int>(words));
        return at;
    }
    void growData(int more) {
        IntArray& d = p_.data;
        // Doubling keeps repeated small additions, such as one word per string character, from
        // resizing each time; when doubling is not enough, the exact need is used. Example:
        // capacity 8, count 7 and 20 more give 27.
        if (d.getCount() + more > d.getCapacity()) {
            int cap = d.getCapacity() * 2;
            if (cap < d.getCount() + more) cap = d.getCount() + more;
            d.resize(cap);
        }
    }

    // Code steps shared by the expression rules.
    uint32_t load(uint32_t t) {
        // Emits one GET per softref level, turning the place on top of the stack into its value,
        // and returns the value's type.
        while (kindOf(t) == TY_SOFTREF) {
            p_.code.emit(OP_GET);
            t = baseOf(t);
        }
        return t;
    }
    // Does the same for the operand just below the top through GET2; unify calls it after load has
    // handled the top.
    uint32_t load2(uint32_t t) {
        while (kindOf(t) == TY_SOFTREF) {
            p_.code.emit(OP_GET2);
            t = baseOf(t);
        }
        return t;
    }
    [[noreturn]] void notWritable(uint32_t t) {
        error("Was expecting a writable value and didn't find one - " + textOf(t));
    }
    // An array passes unchanged to a pointer with the same element type, because the array's value
    // is its address. Only int and float convert into each other, by FTOI_1 or ITOF_1 on the top
    // word.
    void convert(uint32_t s, uint32_t d) {
        s = load(s);
        if (s == d) return;
        if (kindOf(d) == TY_POINTER && kindOf(s) == TY_ARRAY && baseOf(d) == baseOf(s)) return;
        if (d == TID_INT && s == TID_FLOAT) {
            p_.code.emit(OP_FTOI_1);
            return;
        }
        if (d == TID_FLOAT && s == TID_INT) {
            p_.code.emit(OP_ITOF_1);
            return;
        }
        error("Cannot convert types (to/from)", "\"" + textOf(d) + "\" \"" + textOf(s) + "\"");
    }
    // The right operand is on top: it is loaded first, the left one below it.
    uint32_t unify(uint32_t l, uint32_t r) {
        r = load(r);
        l = load2(l);
        if (l == r) return l;
        // A left int is converted by ITOF_2 on the word below the top, a right int by ITOF_1 on
        // the top. Example: for 1 + 2.5 the left side is int, so ITOF_2 converts the 1 and ADDF
        // follows.
        if (l == TID_INT && r == TID_FLOAT) {
            p_.code.emit(OP_ITOF_2);
            return TID_FLOAT;
        }
        if (l == TID_FLOAT && r == TID_INT) {
            p_.code.emit(OP_ITOF_1);
            return TID_FLOAT;
        }
        error("Cannot convert two types to match");
    }
    // Drops an expression statement's value. An array value is its address
    // (one word) unless a function call left the whole array on the stack.
    void dropValue(uint32_t t) {
        int64_t words = sizeOf(t);
        // arrayCallEnd_ equals the code count only when nothing has been emitted since a call that
        // returns an array, which means that call's whole result is still on the stack.
        if (kindOf(t) == TY_ARRAY && p_.code.count() != arrayCallEnd_) words = 1;
        p_.code.emit2(OP_POPN, static_cast<int>(words));
    }

    // module-list: "(" { [ module-entry | info-entry ] ";" } ")"
    void moduleList() {
        // An empty entry (a lone ';') is allowed, and any other token has to be the ';'. The end
        // of the file stops the loop, and expect(')') then reports it.
        expect('(');
        int modules = 0;
        while (tok() != ')' && tok() != TK_EOF) {
            if (tok() == TK_IDENT) {
                moduleEntry();
                ++modules;
            } else if (tok() == TK_STRING) {
                infoEntry();
            }
            expect(';');
        }
        expect(')');
        if (modules == 0) error("At least one module must be defined");
    }

    // The index of the last module so far with this instance name, or -1.
    int moduleIndex(const std::string& name) const {
        // Searches backwards, so a repeated instance name resolves to the latest one. Modules
        // listed further down are not present yet, so an input can only name an earlier module.
        for (size_t i = p_.modules.size(); i-- > 0;)
            if (p_.modules[i]->instance == name) return static_cast<int>(i);
        return -1;
    }

    // module-entry: type-name instance-name "(" [ input { "," input } ] ")" [ integer "," integer ]
    void moduleEntry() {
        // The lexer has already lowered every word, and the type is raised to upper case, so
        // "blur" and "Blur" both give "BLUR".
        std::string type = cut63(lex_->text());
        for (char& c : type)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        next();
        need(TK_IDENT);
        // An instance name that an open scope knows would bind the module to
        // another symbol's memory.
        if (p_.symbols.exists(lex_->text())) error("Symbol already exists!");
        CSym* sym = p_.symbols.declare(SYM_MODULE, lex_->text());
        // The module symbol's value is the end of data at this point, before the header's own
        // variables are reserved.
        sym->value = p_.data.getCount();
        auto owned = std::make_unique<SceneModule>();
        SceneModule* m = owned.get();
        m->type = type;
        m->instance = cut63(lex_->text());
        m->symbol = sym;
        m->number = static_cast<int>(p_.modules.size()) + 1;
        sym->module = m;
        p_.modules.push_back(std::move(owned));
        // Keeps moduleContexts in step with modules, one entry for each module.
        p_.moduleContexts.push_back(nullptr);
        if (!p_.moduleSource) throw ZeltException("Module name not found!", type.c_str());
        p_.moduleSource->create(p_, *m);

        std::string header = p_.moduleSource->headerPath(type.c_str());
        logInfo(SRCPOS, "header", header.c_str());
        {
            // The header's declarations are made under the module symbol's scope, which lets a
            // native reach its module through parent. lex_ must not outlive headerLex, so it is
            // pointed back at the file's lexer on both the normal path and the error path.
            CLEX headerLex;
            headerLex.open(header.c_str(), p_.sourceCache);
            CLEX* saved = lex_;
            lex_ = &headerLex;
            p_.symbols.push(sym);
            try {
                file();
            } catch (...) {
                lex_ = saved;
                throw;
            }
            p_.symbols.pop();
            headerLex.close();
            lex_ = saved;
        }

        // The current token is still the instance name read before the header, and next moves on
        // to its '('.
        next();
        expect('(');
        while (tok() == TK_IDENT) {
            if (m->inputs.size() >= 32) error("Too many module inputs defined");
            std::string name = cut63(lex_->text());
            const bool fade = p_.kind == PROGRAM_FADE;
            const bool overlay = p_.kind == PROGRAM_OVERLAY;
            int source;
            // For fade and overlay programs, scenefrom and sceneto name the program's own input
            // slots instead of a module. In a scene program they are looked up like any other
            // module name.
            if (name == "scenefrom" && (fade || overlay)) {
                source = SceneModuleInput::SOURCE_SLOT_A;
            } else if (name == "sceneto" && fade) {
                source = SceneModuleInput::SOURCE_SLOT_B;
            } else {
                source = moduleIndex(name);
                if (source < 0) error("Module name not found", name);
            }
            m->inputs.push_back(SceneModuleInput{name, source});
            next();
            // The comma between inputs is optional.
            if (tok() == ',') next();
        }
        expect(')');
        if (tok() == TK_INT) {
            int w = lex_->intValue();
            next();
            expect(',');
            need(TK_INT);
            int h = lex_->intValue();
            next();
            // v & (v - 1) clears the lowest set bit, so it is zero only for powers of two: 64
            // passes, while 48 fails and 8 is below 16.
            auto pow2 = [](int v) { return v >= 16 && (v & (v - 1)) == 0; };
            if (!pow2(w)) error("X Texture resolution must be >=16 and 2^n");
            if (!pow2(h)) error("Y Texture resolution must be >=16 and 2^n");
            m->width = w;
            m->height = h;
        }
    }

    // info-entry: string "=" string
    void infoEntry() {
        std::string key = lex_->text();
        next();
        expect('=');
        need(TK_STRING);
        // "filename" and "file" belong to the engine: a file's own entry would
        // send reload, weights and variables to another file.
        std::string lower = key;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower != "filename" && lower != "file") p_.info.set(key.c_str(), lex_->text());
        next();
    }

    // declarations: { const-declaration | declaration }
    void declarations() {
        while (tok() != TK_EOF) {
            if (tok() == TK_CONST)
                constant();
            else
                declaration();
        }
    }

    // const-declaration: "const" type-name name "=" [ "-" ] literal ";"
    void constant() {
        // The constant gets the plain type int or float, not a softref, and its value is the
        // number itself. nameExpression's PUSH of value therefore yields the number, and assigning
        // to the constant is rejected as not writable.
        next();
        need(TK_IDENT);
        CSym* ts = p_.symbols.lookup(lex_->text());
        if (!ts || ts->kind != SYM_TYPE) error("'int' or 'float' expected");
        uint32_t t = ts->type;
        next();
        need(TK_IDENT);
        CSym* c = p_.symbols.declareGlobal(SYM_VAR, lex_->text());
        next();
        expect('=');
        bool negative = false;
        if (tok() == '-') {
            negative = true;
            next();
        }
        if (t == TID_INT) {
            need(TK_INT);
            uint32_t v = static_cast<uint32_t>(lex_->intValue());
            c->type = TID_INT;
            // Negation works on the unsigned value, so "-2147483648" works: the lexer wraps
            // 2147483648 to INT_MIN, and 0u - 2147483648u reads back as INT_MIN.
            c->value = static_cast<int32_t>(negative ? 0u - v : v);
        } else if (t == TID_FLOAT) {
            need(TK_FLOAT);
            float f = lex_->floatValue();
            c->type = TID_FLOAT;
            c->value = asWord(negative ? -f : f);
        } else {
            error("Only types of int and float are allowed in const definitions");
        }
        next();
        expect(';');
    }

    // type: type-name { "*" | "[" integer "]" }
    uint32_t typeRule() {
        CSym* s = p_.symbols.lookup(lex_->text());
        if (!s) error("Identifier not found");
        if (s->kind != SYM_TYPE) error("Expecting Identifier to be a Type");
        need(TK_IDENT);
        uint32_t t = s->type;
        next();
        // Suffixes apply left to right: "int*[3]" is an array of 3 int pointers, while "int[3]*"
        // is a pointer to an array of 3 ints.
        for (int n = 0; tok() == '*' || tok() == '['; ++n) {
            if (n >= TYPE_SUFFIX_MAX) error("Type too complex");
            if (tok() == '*') {
                t = p_.types.intern(TY_POINTER, t, ~0u, 0);
                next();
            } else {
                next();
                need(TK_INT);
                int count = lex_->intValue();
                if (count < 0) error("Array size out of range");
                next();
                expect(']');
                t = p_.types.intern(TY_ARRAY, t, ~0u, count);
            }
        }
        return t;
    }

    // array-suffix: { "[" integer "]" }, applied right to left
    uint32_t arraySuffix(uint32_t t) {
        std::vector<int> dims;
        while (tok() == '[') {
            if (dims.size() >= TYPE_SUFFIX_MAX) error("Type too complex");
            next();
            need(TK_INT);
            int count = lex_->intValue();
            if (count < 0) error("Array size out of range");
            dims.push_back(count);
            next();
            expect(']');
        }
        // Example: int x[2][3] builds an array of 3 ints first and then an array of 2 of those, so
        // x[i] selects a row of 3 ints.
        for (size_t i = dims.size(); i-- > 0;)
            t = p_.types.intern(TY_ARRAY, t, ~0u, dims[i]);
        return t;
    }

    // declaration: type name ( function-rest | variable-rest )
    void declaration() {
        uint32_t t = typeRule();
        if (p_.symbols.exists(lex_->text())) error("Symbol already exists!");
        need(TK_IDENT);
        // Stays SYM_NEW until the next token decides between function and variable.
        CSym* sym = p_.symbols.declare(SYM_NEW, lex_->text());
        sym->type = t;
        next();
        if (tok() == '(')
            functionRest(sym);
        else
            variableRest(sym, t);
    }

    void variable(CSym* sym, uint32_t t) {
        // Array suffixes written after the name extend the type first. A scalar then becomes a
        // softref, so its name acts as a writable place.
        t = storage(arraySuffix(t));
        sym->kind = SYM_VAR;
        sym->type = t;
        sym->value = reserve(sizeOf(t));
    }

    // variable-rest: suffix { "," name suffix } ";"
    void variableRest(CSym* sym, uint32_t t) {
        variable(sym, t);
        while (tok() == ',') {
            next();
            need(TK_IDENT);
            CSym* more = p_.symbols.declare(SYM_VAR, lex_->text());
            next();
            variable(more, t);
        }
        expect(';');
    }

    // function-rest: "(" [ param { "," param } [ "," ] ] ")" ( "nativecall" ";" | block )
    void functionRest(CSym* fn) {
        // The parameters and result are declared under fn's scope, and the same symbol is pushed
        // again for the body.
        fn->kind = SYM_FUNC;
        p_.symbols.push(fn);
        next();
        std::vector<CSym*> params;
        while (tok() == TK_IDENT) {
            uint32_t pt = typeRule();
            need(TK_IDENT);
            // A parameter named result would hide the result variable and
            // fall out of the parameter count that callers push.
            if (std::strcmp(lex_->text(), "result") == 0) error("Symbol already exists!");
            CSym* ps = p_.symbols.declare(SYM_VAR, lex_->text());
            ps->flag = 1;
            ps->type = softref(pt);
            params.push_back(ps);
            next();
            if (tok() == ',')
                next();
            else if (tok() != ')')
                wanted(')');
        }
        int n = static_cast<int>(params.size());
        for (int j = 0; j < n; ++j)
            params[static_cast<size_t>(j)]->value = j - n;
        if (fn->type != TID_VOID) {
            CSym* r = p_.symbols.declare(SYM_VAR, "result");
            r->flag = 1;
            r->type = softref(fn->type);
            r->value = -(n + 1);
        }
        p_.symbols.pop();
        expect(')');
        if (tok() == TK_NATIVECALL) {
            // A native takes the next native number instead of a code address and has no body. A
            // native declared in a header counts toward its module's nativesDeclared, which
            // CHeaderModuleSource::bind reads to register that many natives.
            fn->value = p_.nativeCounter++;
            fn->flag = 1;
            if (fn->parent) {
                ZELT_ASSERT(fn->parent->kind == SYM_MODULE);
                fn->module = fn->parent->module;
                if (fn->module) fn->module->nativesDeclared++;
            }
            next();
            expect(';');
            return;
        }
        // A script function's value is the code index of its first instruction, which CALL uses.
        fn->value = p_.code.count();
        p_.symbols.push(fn);
        block();
        p_.symbols.pop();
        // POPN n removes the arguments; the room the caller pushed for result lies below them.
        p_.code.emit2(OP_POPN, n);
        p_.code.emit(OP_RETURN);
    }

    // block: "{" { statement } "}"
    void block() {
        expect('{');
        while (tok() != '}' && tok() != TK_EOF)
            statement();
        expect('}');
    }

    // statement: expression ";" | block | if | for | do | while
    // statement: expression ";" | block | if | for | do | while
    void statement() {
        Deeper d(*this);
        switch (tok()) {
        // Only a name can start an expression statement; a statement that begins with a number,
        // '(' or '-' is a syntax error.
        case TK_IDENT:
            expressionStatement();
            return;
        case '{':
            block();
            return;
        case TK_IF:
            ifStatement();
            return;
        case TK_FOR:
            forStatement();
            return;
        case TK_DO:
            doStatement();
            return;
        case TK_WHILE:
            whileStatement();
            return;
        default:
            error("Syntax Error");
        }
    }

    // expression ";" (its value dropped)
    void expressionStatement() {
        uint32_t t = assignment();
        dropValue(t);
        expect(';');
    }

    // if: "if" "(" expression ")" statement [ "else" statement ]
    void ifStatement() {
        CCode& c = p_.code;
        next();
        expect('(');
        convert(assignment(), TID_INT);
        expect(')');
        // The jump is emitted with target 0, and its operand at j1 + 1 is patched later. With an
        // else, the false jump lands after the JUMP that skips the else branch.
        int j1 = c.emit2(OP_JUMPFALSEI, 0);
        statement();
        if (tok() == TK_ELSE) {
            next();
            int j2 = c.emit2(OP_JUMP, 0);
            c.patch(j1 + 1, c.count());
            statement();
            c.patch(j2 + 1, c.count());
        } else {
            c.patch(j1 + 1, c.count());
        }
    }

    // for: "for" "(" expression ";" expression ";" expression ")" statement
    void forStatement() {
        CCode& c = p_.code;
        next();
        expect('(');
        dropValue(assignment());
        expect(';');
        int cond = c.count();
        convert(assignment(), TID_INT);
        expect(';');
        // The code order is condition, exit jump, jump to body, increment, jump back to condition,
        // body, jump to increment. The increment's code therefore comes before the body although
        // it runs after it.
        int jEnd = c.emit2(OP_JUMPFALSEI, 0);
        int jBody = c.emit2(OP_JUMP, 0);
        int inc = c.count();
        dropValue(assignment());
        expect(')');
        c.emit2(OP_JUMP, cond);
        c.patch(jBody + 1, c.count());
        statement();
        c.emit2(OP_JUMP, inc);
        c.patch(jEnd + 1, c.count());
    }

    // do: "do" statement "while" "(" expression ")"
    void doStatement() {
        CCode& c = p_.code;
        next();
        int top = c.count();
        statement();
        expect(TK_WHILE);
        expect('(');
        convert(assignment(), TID_INT);
        expect(')');
        // Jumps back while the condition is nonzero. The grammar has no ';' after the closing ')'.
        c.emit2(OP_JUMPTRUEI, top);
    }

    // while: "while" "(" expression ")" statement
    void whileStatement() {
        CCode& c = p_.code;
        next();
        // top is taken before the condition's code, so every iteration evaluates the condition
        // again.
        int top = c.count();
        expect('(');
        convert(assignment(), TID_INT);
        expect(')');
        int jEnd = c.emit2(OP_JUMPFALSEI, 0);
        statement();
        c.emit2(OP_JUMP, top);
        c.patch(jEnd + 1, c.count());
    }

    // assignment: logic [ "=" assignment ]
    uint32_t assignment() {
        Deeper d(*this);
        uint32_t l = logic();
        // Right associative: in a = b = 3 the part b = 3 is compiled first, and its value, of the
        // base type, becomes the right side of a's assignment.
        if (tok() != '=') return l;
        next();
        uint32_t r = assignment();
        // Only a softref place is writable. The value is converted to the place's base type, and a
        // base wider than one word is rejected.
        if (kindOf(l) != TY_SOFTREF) notWritable(l);
        uint32_t b = baseOf(l);
        convert(r, b);
        if (sizeOf(b) != 1) error("Cannot assign to values that take more than 1 word of memory. use memcpy");
        p_.code.emit(OP_SET);
        return b;
    }

    // logic: relation { ( "&" | "|" ) relation }
    uint32_t logic() {
        uint32_t l = relation();
        if (tok() != '&' && tok() != '|') return l;
        // Both sides are always evaluated; BAND and BOR combine the two int values without any
        // jump.
        convert(l, TID_INT);
        while (tok() == '&' || tok() == '|') {
            int op = tok() == '&' ? OP_BAND : OP_BOR;
            next();
            convert(relation(), TID_INT);
            p_.code.emit(op);
        }
        return TID_INT;
    }

    // relation: sum { ( "<" | ">" | "==" | "!=" | "<=" | ">=" ) sum }
    uint32_t relation() {
        uint32_t l = sum();
        for (;;) {
            int opI, opF;
            switch (tok()) {
            case '<':
                opI = OP_LTI, opF = OP_LTF;
                break;
            case '>':
                opI = OP_GTI, opF = OP_GTF;
                break;
            case TK_EQ:
                opI = OP_EQI, opF = OP_EQF;
                break;
            case TK_NE:
                opI = OP_NEQI, opF = OP_NEQF;
                break;
            case TK_LE:
                opI = OP_LTEI, opF = OP_LTEF;
                break;
            case TK_GE:
                opI = OP_GTEI, opF = OP_GTEF;
                break;
            default:
                return l;
            }
            next();
            uint32_t u = unify(l, sum());
            if (u == TID_INT)
                p_.code.emit(opI);
            else if (u == TID_FLOAT)
                p_.code.emit(opF);
            else
                error("Cannot compare type");
            // A comparison yields int, so a < b < c compares the int result of a < b with c.
            l = TID_INT;
        }
    }

    // sum: product { ( "+" | "-" ) product }
    uint32_t sum() {
        uint32_t l = product();
        while (tok() == '+' || tok() == '-') {
            bool add = tok() == '+';
            next();
            uint32_t u = unify(l, product());
            if (u == TID_INT)
                p_.code.emit(add ? OP_ADDI : OP_SUBI);
            else if (u == TID_FLOAT)
                p_.code.emit(add ? OP_ADDF : OP_SUBF);
            else
                error(add ? "Cannot add type" : "Cannot subtract type");
            // The unified type carries on, so 1 + 2.5 + 3 converts the 3 to float as well.
            l = u;
        }
        return l;
    }

    // product: unary { ( "*" | "/" | "%" ) unary }
    uint32_t product() {
        uint32_t l = unary();
        while (tok() == '*' || tok() == '/' || tok() == '%') {
            uint32_t op = tok();
            next();
            uint32_t u = unify(l, unary());
            if (u == TID_INT)
                p_.code.emit(op == '*' ? OP_MULI : op == '/' ? OP_DIVI : OP_MODI);
            else if (u == TID_FLOAT)
                p_.code.emit(op == '*' ? OP_MULF : op == '/' ? OP_DIVF : OP_MODF);
            else
                error(op == '*'   ? "Cannot multiply type"
                      : op == '/' ? "Cannot divide type"
                                  : "Cannot modulo type");
            l = u;
        }
        return l;
    }

    // unary: "-" unary | primary
    uint32_t unary() {
        if (tok() != '-') return primary();
        Deeper d(*this);
        next();
        uint32_t t = unary();
        uint32_t k = kindOf(t);
        // A softref is loaded with one GET before NEGI or NEGF. An array or pointer cannot be
        // negated.
        if (k == TY_SOFTREF || k == TY_ARRAY || k == TY_POINTER) {
            p_.code.emit(OP_GET);
            if (k != TY_SOFTREF) notWritable(t);
            t = baseOf(t);
        }
        if (t != TID_INT && t != TID_FLOAT) error("You may only negate Int or Float");
        p_.code.emit(t == TID_INT ? OP_NEGI : OP_NEGF);
        return t;
    }

    // primary: "(" assignment ")" | integer | float | string | name-expression { "[" assignment "]" }
    uint32_t primary() {
        CCode& c = p_.code;
        switch (tok()) {
        case '(': {
            next();
            uint32_t t = assignment();
            expect(')');
            return t;
        }
        case TK_INT:
            c.emit2(OP_PUSH, lex_->intValue());
            next();
            return TID_INT;
        case TK_FLOAT:
            c.emit2(OP_PUSH, asWord(lex_->floatValue()));
            next();
            return TID_FLOAT;
        case TK_STRING: {
            const char* s = lex_->text();
            int64_t len = static_cast<int64_t>(std::strlen(s));
            // A string literal is stored in data one character per word with a terminating 0, and
            // the expression is a pointer to its first word: "ab" adds 3 words. Bytes above 127
            // are stored as negative words.
            int at = reserve(0);
            if (at + len + 1 > CProgram::DATA_WORDS_MAX) error("Out of data memory");
            growData(static_cast<int>(len + 1));
            for (const char* q = s; *q; ++q)
                p_.data.add(static_cast<signed char>(*q));
            p_.data.add(0);
            c.emit2(OP_PUSH, at);
            next();
            return TID_INT_PTR;
        }
        case TK_IDENT: {
            uint32_t t = nameExpression();
            // Only arrays can be indexed. The index is converted to int, and MULADDI adds the
            // index times the element size to the base address. Example: for int m[2][3], m[1]
            // adds 1 times the size of int[3] and yields the row. A scalar element becomes a
            // softref place, so it can be assigned.
            while (kindOf(t) == TY_ARRAY && tok() == '[') {
                next();
                convert(assignment(), TID_INT);
                expect(']');
                uint32_t elem = baseOf(t);
                c.emit2(OP_MULADDI, static_cast<int>(sizeOf(elem)));
                t = storage(elem);
            }
            return t;
        }
        default:
            error("Syntax Error");
        }
    }

    // name-expression: variable | module "." name-expression | function "(" [ args ] ")"
    uint32_t nameExpression() {
        CSym* s = p_.symbols.lookup(lex_->text());
        if (!s) error("ID not found");
        need(TK_IDENT);
        CCode& c = p_.code;
        switch (s->kind) {
        case SYM_VAR:
            c.emit2(OP_PUSH, s->value);
            next();
            return s->type;
        // A module name must be followed by '.' and a name looked up in the module's scope, so
        // natives and header variables are reached as instance.name.
        case SYM_MODULE: {
            next();
            expect('.');
            p_.symbols.push(s);
            uint32_t t = nameExpression();
            p_.symbols.pop();
            return t;
        }
        case SYM_FUNC: {
            bool native = s->flag == 1;
            uint32_t ret = s->type;
            // A script function gets room for its result before its arguments are pushed: one zero
            // word, or RESERVE for a wider result. A native gets none.
            if (!native && ret != TID_VOID) {
                int64_t room = sizeOf(ret);
                if (room == 1)
                    c.emit2(OP_PUSH, 0);
                else if (room > 1)
                    c.emit2(OP_RESERVE, static_cast<int>(room));
            }
            next();
            expect('(');
            int n = p_.symbols.paramCount(s);
            // Arguments are compiled in source order, each converted to its parameter's base type.
            // Commas between them and the ')' after the last are required, so a call passes
            // exactly paramCount arguments.
            for (int i = 0; i < n; ++i) {
                CSym* ps = p_.symbols.param(s, n - i);
                convert(assignment(), baseOf(ps->type));
                if (i < n - 1) expect(',');
            }
            expect(')');
            // A native call carries the native number and the module's 1-based number, or 0 for a
            // native declared outside any module.
            if (native)
                c.emit3(OP_NATIVECALL, s->value, s->module ? s->module->number : 0);
            else
                c.emit2(OP_CALL, s->value);
            if (kindOf(ret) == TY_ARRAY) arrayCallEnd_ = c.count();
            return ret;
        }
        default:
            error("Not expecting this type of Symbol");
        }
    }

    CProgram& p_;
    CLEX* lex_;
    int nest_ = 0;
    // Stays -1 until the first call that returns an array; dropValue compares it with the code
    // count.
    int arrayCallEnd_ = -1;
};

} // namespace

// Each call uses a fresh Parser. The lexer must already be open, with the file's first token
// current.
void parseFile(CLEX* lex, CProgram* program) {
    ZELT_ASSERT(lex != nullptr && program != nullptr);
    Parser(*program, lex).file();
}
