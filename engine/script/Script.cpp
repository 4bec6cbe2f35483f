/*
 * Parses and runs command-script lines. evaluate trims a line in place, evaluates and frees each
 * segment before a top-level ';', and hands the last segment to evaluateSegment. evaluateSegment
 * returns a bracket constant, looks a name up in the variables, or passes a call to evaluateCall.
 * evaluateCall splits the arguments and evaluates each with evaluate, then gives the call vector
 * to execute. execute finds the command in a linked registry and turns a null result into "?".
 * depth_ counts nested evaluate calls across all of these.
 */
#include "script/Script.h"

#include "core/Engine.h"
#include "core/Log.h"
#include "core/ZeltException.h"
#include "script/ScriptCmd.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

static const char kUnit[] = "Script";

struct CScript::Entry {
    char name[NAME_MAX + 1];
    ScriptCommandFn fn;
    Entry* next;
};

namespace {

struct FreeText {
    void operator()(char* p) const { std::free(p); }
};
typedef std::unique_ptr<char, FreeText> TextPtr;

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The first ';' at bracket depth 0; a backslash protects the next character.
char* findSequenceSplit(char* p) {
    // Only brackets count toward depth. In "set(x,[a;b]);get(x)" the inner ';' is skipped and the
    // split falls after "set(x,[a;b])". Parentheses do not count, so "f(a;b)" splits after "f(a".
    // A lone backslash at the end stops the scan.
    int depth = 0;
    for (; *p; ++p) {
        if (*p == '\\') {
            if (!p[1]) break;
            ++p;
        } else if (*p == '[') {
            ++depth;
        } else if (*p == ']') {
            --depth;
        } else if (*p == ';' && depth == 0) {
            return p;
        }
    }
    return nullptr;
}

class DepthGuard {
  public:
    // Raises depth_ for one evaluate and lowers it in the destructor, so the count comes back even
    // when an assertion failure throws out of a nested call.
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }

  private:
    int& depth_;
};

} // namespace

CScript::CScript() { registerScriptCommands(*this); }

CScript::~CScript() {
    while (registry_) {
        Entry* e = registry_;
        registry_ = e->next;
        delete e;
    }
}

void CScript::addCommand(const char* name, ScriptCommandFn fn) {
    ZELT_ASSERT(name != nullptr);
    Entry* e = new Entry;
    // A longer name keeps its first 63 characters. The name is stored as given, while find
    // compares it with the lowered call name, so a registration containing capital letters is
    // never found.
    std::strncpy(e->name, name, NAME_MAX);
    e->name[NAME_MAX] = '\0';
    e->fn = fn;
    e->next = registry_;
    registry_ = e;
}

void CScript::freeText(char* text) { std::free(text); }

char* CScript::newText(const char* text) {
    size_t n = std::strlen(text);
    char* p = static_cast<char*>(std::malloc(n + 1));
    if (!p) throw std::bad_alloc();
    std::memcpy(p, text, n + 1);
    return p;
}

char* CScript::newText(const std::string& text) { return newText(text.c_str()); }

std::string CScript::run(const char* text) {
    std::vector<char> copy(text, text + std::strlen(text) + 1);
    TextPtr value(evaluate(copy.data()));
    return value.get();
}

const std::string& CScript::dataDir() const {
    static const std::string none;
    return paths_ ? paths_->dataDir : none;
}

const std::string& CScript::webRoot() const {
    static const std::string none;
    return paths_ ? paths_->webRoot : none;
}

std::string runEngineScript(const char* text) noexcept {
    CScript* script = engine().script;
    if (!script || !text) return "?";
    try {
        return script->run(text);
    } catch (const ZeltException& e) {
        logWarn(SRCPOS, "SCRIPT ERROR : EXCEPTION", e.text());
    } catch (...) {
        logWarn(SRCPOS, "SCRIPT ERROR : EXCEPTION");
    }
    return "?";
}

char* CScript::evaluate(char* text) {
    ZELT_ASSERT(text != nullptr);
    // Checked before the guard raises the count, so levels 1 to 100 run and the 101st nested
    // evaluate gets "?" without running its text.
    if (depth_ >= DEPTH_MAX) {
        logWarn(SRCPOS, "SCRIPT ERROR : TOO DEEP", text);
        return newText("?");
    }
    DepthGuard guard(depth_);

    char* end = text + std::strlen(text);
    while (end > text && isWhite(end[-1]))
        *--end = '\0';
    char* p = text;
    while (isWhite(*p))
        ++p;

    // Every segment before a top-level ';' runs to completion, its value discarded.
    while (char* split = findSequenceSplit(p)) {
        // Each segment is copied with its own terminator and goes through evaluate again, so it
        // gets its own trimming and depth count. A line ending in ';' leaves an empty last
        // segment, which warns and makes the line's value "?".
        std::vector<char> segment(p, split);
        segment.push_back('\0');
        freeText(evaluate(segment.data()));
        p = split + 1;
        while (isWhite(*p))
            ++p;
    }
    return evaluateSegment(p);
}

// One segment without top-level ';', trimmed: a constant, a call or a variable.
char* CScript::evaluateSegment(char* p) {
    if (!*p) {
        logWarn(SRCPOS, "SCRIPT ERROR : NOTHING TO EXECUTE!");
        return newText("?");
    }

    // A leading '[' makes the segment a constant even if it contains '('. Nested bracket pairs
    // stay in the value, so "[a[b]c]" gives "a[b]c", and "\]" gives a plain ']'.
    if (*p == '[') {
        std::string value;
        int depth = 0;
        const char* q = p + 1;
        for (;;) {
            char c = *q;
            if (c == '\\') {
                char n = q[1];
                if (!n)
                    c = '\0'; // a lone backslash at the end
                else {
                    value += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
                    q += 2;
                    continue;
                }
            }
            if (!c) {
                logWarn(SRCPOS, "SCRIPT ERROR : NON-TERMINATED STRING CONSTANT", p);
                return newText("?");
            }
            if (c == '[') {
                ++depth;
            } else if (c == ']') {
                if (depth == 0) break;
                --depth;
            }
            value += c;
            ++q;
        }
        if (q[1]) logWarn(SRCPOS, "SCRIPT ERROR : STUFF AFTER STRING CONSTANT", q + 1);
        return newText(value);
    }

    // The first '(' anywhere decides: everything before it, spaces included, becomes the command
    // name. A bare number such as 1 is therefore a variable name, and literal values must be
    // written as bracket constants.
    if (char* paren = std::strchr(p, '(')) return evaluateCall(p, paren);

    if (const char* value = variables_.get(p)) return newText(value);
    logWarn(SRCPOS, "SCRIPT ERROR : VARIABLE NOT FOUND", p);
    return newText("?");
}

// name(arg, arg, ...): the arguments end at ',' or ')' outside brackets and
// nested parentheses; each is evaluated before the command runs.
char* CScript::evaluateCall(char* p, char* paren) {
    std::string name(p, paren);
    std::vector<std::string> args;
    const char* q = paren + 1;
    bool closed = false;
    for (;;) {
        const char* start = q;
        int parens = 0, brackets = 0;
        for (; *q; ++q) {
            char c = *q;
            if (c == '\\') {
                if (!q[1]) continue;
                ++q;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                --brackets;
            } else if (brackets == 0) {
                if (parens == 0 && (c == ',' || c == ')')) break;
                if (c == '(')
                    ++parens;
                else if (c == ')')
                    --parens;
            }
        }
        // Without a closing ')', the unfinished argument is dropped and the command still runs
        // with the arguments collected so far: "f(a,b" calls f with "a" only.
        if (!*q) {
            logWarn(SRCPOS, "SCRIPT ERROR : PARSING", start);
            break;
        }
        // Empty arguments are skipped, so "f()" has no arguments and "f(a,,b)" has two. Spaces
        // around an argument stay in its text and are trimmed when it is evaluated.
        if (q > start) args.emplace_back(start, q);
        if (*q++ == ')') {
            closed = true;
            break;
        }
    }
    if (closed && *q) logWarn(SRCPOS, "SCRIPT ERROR : STUFF AFTER END OF COMMAND", q);

    if (args.size() > ARG_MAX) {
        logWarn(SRCPOS, "SCRIPT ERROR : TOO MANY ARGUMENTS", name.c_str());
        return newText("?");
    }

    // The call vector owns its texts until the command has returned.
    std::vector<TextPtr> owned;
    owned.reserve(args.size() + 1);
    owned.emplace_back(newText(name));
    for (std::string& a : args)
        owned.emplace_back(evaluate(&a[0]));
    std::vector<char*> argv;
    for (TextPtr& t : owned)
        argv.push_back(t.get());
    argv.push_back(nullptr);
    return execute(argv.data());
}

ScriptCommandFn CScript::find(const char* name, bool& found) const {
    found = false;
    size_t n = std::strlen(name);
    if (n > NAME_MAX) return nullptr;
    char key[NAME_MAX + 1];
    // The terminator is copied too (i <= n), and only ASCII letters are lowered, so "Print" finds
    // "print".
    for (size_t i = 0; i <= n; ++i)
        key[i] = lower(name[i]);
    for (const Entry* e = registry_; e; e = e->next) {
        if (std::strcmp(e->name, key) == 0) {
            found = true;
            return e->fn;
        }
    }
    return nullptr;
}

char* CScript::execute(char** argv) {
    ZELT_ASSERT(argv != nullptr && argv[0] != nullptr);
    bool found;
    ScriptCommandFn fn = find(argv[0], found);
    // An unknown name logs this warning and then also falls through to the NULL RETURNED warning
    // below, so it yields "?".
    if (!found) {
        logWarn(SRCPOS, "SCRIPT ERROR : COMMAND NOT FOUND", argv[0]);
    } else {
        ZELT_ASSERT(fn != nullptr);
        if (char* result = fn(*this, argv)) return result;
    }

    std::string call = argv[0];
    call += '(';
    for (int i = 1; argv[i] && call.size() <= DETAIL_MAX; ++i) {
        if (i > 1) call += ',';
        call += argv[i];
    }
    call += ')';
    if (call.size() > DETAIL_MAX) call.resize(DETAIL_MAX);
    logWarn(SRCPOS, "SCRIPT ERROR : NULL RETURNED", call.c_str());
    return newText("?");
}
