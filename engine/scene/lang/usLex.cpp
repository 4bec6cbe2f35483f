/*
 * Turns scene-language source into tokens. open or openText loads the whole text into source_,
 * then start resets the position, line and history, reads the first character and scans the first
 * token. Each next call pushes the previous token's text into an eight-slot ring and scans one
 * token, leaving its kind, text and numeric value in the fields. CSourceCache keeps texts already
 * read, keyed by file name, so repeated opens skip the file read. context advances four tokens and
 * joins the texts around the faulty one for error messages.
 */
#include "scene/lang/usLex.h"

#include "core/Log.h"
#include "core/Os.h"
#include "core/ZeltException.h"

#include <cstdio>
#include <cstring>

static const char kUnit[] = "usLex";

namespace {
// The order of this list fixes the keyword kinds: 513 + commas before the word.
const char kKeywords[] = ",if,else,for,do,while,nativecall,const,";

// A null source becomes an empty name; longer names are cut to cap - 1 characters and are always
// terminated.
void copyCut(char* dst, const char* src, size_t cap) { std::snprintf(dst, cap, "%s", src ? src : ""); }
} // namespace

CLEX::CLEX()
    : length_(0), cur_(0), pos_(0), head_(0), kind_(TK_EOF), intValue_(0), floatValue_(0), line_(1),
      column_(0) {
    fileName_[0] = 0;
    std::memset(text_, 0, sizeof text_); // the history copies whole 16-byte heads of it
    for (auto& h : history_)
        h[0] = 0;
}

namespace {
// A source file's text, in binary, with every CR LF pair turned into one line
// feed as a text-mode read gives it.
std::string readSource(const char* fileName) {
    // A null name is handled like a file that cannot be opened.
    FILE* f = fileName ? os::openFile(fileName, "rb") : nullptr;
    if (!f) throw ZeltException("Could not Open File", fileName);
    std::string raw;
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        raw.append(buf, n);
    std::fclose(f);
    // CR LF to LF in place: the text only shrinks.
    const size_t size = raw.size();
    size_t kept = 0;
    for (size_t i = 0; i < size; ++i) {
        // Only a CR directly followed by LF is dropped; a lone CR, or one at the very end, is
        // kept. Example: "a\r\nb\r" becomes "a\nb\r".
        if (raw[i] == '\r' && i + 1 < size && raw[i + 1] == '\n') continue;
        raw[kept++] = raw[i];
    }
    raw.resize(kept);
    return raw;
}
} // namespace

// Keys by the name exactly as given, so two spellings of one path are read and stored twice. A
// failed read throws before anything is stored, so the next request tries the file again.
const std::string& CSourceCache::text(const char* fileName) {
    const std::string key = fileName ? fileName : "";
    auto found = texts_.find(key);
    if (found != texts_.end()) return found->second;
    std::string read = readSource(fileName);
    ++filesRead_;
    // The returned reference stays valid while the cache lives, because inserting into an
    // unordered_map never moves its elements.
    return texts_.emplace(key, std::move(read)).first->second;
}

void CLEX::open(const char* fileName) { open(fileName, nullptr); }

void CLEX::open(const char* fileName, CSourceCache* cache) {
    logInfo(SRCPOS, "CLEX Open", fileName);
    copyCut(fileName_, fileName, sizeof fileName_);
    // The cached text is copied into source_, so close on this lexer leaves the cache untouched.
    if (cache)
        source_ = cache->text(fileName);
    else
        source_ = readSource(fileName);
    start();
}

void CLEX::openText(const char* name, const std::string& text) {
    copyCut(fileName_, name, sizeof fileName_);
    source_ = text;
    start();
}

// Must run after source_ is set. advance loads the first character, and next then scans the first
// token, pushing the empty text into the history.
void CLEX::start() {
    pos_ = 0;
    text_[0] = 0;
    length_ = 0;
    for (auto& h : history_)
        h[0] = 0;
    head_ = 0;
    line_ = 1;
    column_ = 0;
    advance();
    next();
}

// Frees the source memory; the current token and the history stay readable.
void CLEX::close() {
    source_.clear();
    source_.shrink_to_fit();
    pos_ = 0;
}

// At the end of the text the current character becomes 0 and stays there.
void CLEX::advance() {
    if (pos_ >= source_.size()) {
        cur_ = 0;
        return;
    }
    // The cast makes bytes above 127 negative, so the whitespace loop in next (cur_ <= 32) skips
    // them as well.
    cur_ = static_cast<int8_t>(source_[pos_++]);
    ++column_;
    // After a line feed the column restarts, and the next character is column 1.
    if (cur_ == '\n') {
        column_ = 0;
        ++line_;
    }
}

void CLEX::append() {
    // Characters past TEXT_MAX are dropped, so long strings and numbers are cut while scanning
    // still runs to their end.
    if (length_ < TEXT_MAX) {
        text_[length_++] = static_cast<char>(cur_);
        text_[length_] = 0;
    }
}

void CLEX::take() {
    append();
    advance();
}

static bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
static bool isDigit(int c) { return c >= '0' && c <= '9'; }
static bool isSymbol(int c) {
    switch (c) {
    case '!':
    case '+':
    case '-':
    case '*':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case ':':
    case '=':
    case '(':
    case ')':
    case ',':
    case '.':
    case ';':
    case '%':
    case '&':
    case '|':
        return true;
    default:
        return false;
    }
}

// The keyword kind of a lower-case word, or TK_IDENT.
static uint32_t keywordKind(const char* w, int length) {
    // Compares exactly length bytes. The switch on length picks the candidates, so "iff" or "form"
    // falls through to TK_IDENT.
    auto is = [&](const char* k) { return std::memcmp(w, k, static_cast<size_t>(length)) == 0; };
    switch (length) {
    case 2:
        return is("if") ? TK_IF : is("do") ? TK_DO : TK_IDENT;
    case 3:
        return is("for") ? TK_FOR : TK_IDENT;
    case 4:
        return is("else") ? TK_ELSE : TK_IDENT;
    case 5:
        return is("while") ? TK_WHILE : is("const") ? TK_CONST : TK_IDENT;
    case 10:
        return is("nativecall") ? TK_NATIVECALL : TK_IDENT;
    default:
        return TK_IDENT;
    }
}

// A word: its first letter is the current character. Scanned in one pass over
// the source (a word holds no line feed), kept lower case and cut to TEXT_MAX.
void CLEX::identifier() {
    const char* s = source_.data();
    const size_t n = source_.size();
    // pos_ already points past the current character, which is the word's first letter, so the
    // word starts one back.
    const size_t start = pos_ - 1;
    size_t end = pos_;
    while (end < n && (isLetter(s[end]) || isDigit(s[end])))
        ++end;
    size_t keep = end - start;
    if (keep > TEXT_MAX) keep = TEXT_MAX;
    for (size_t i = 0; i < keep; ++i) {
        char c = s[start + i];
        // Only ASCII letters are folded, so keywords and names ignore case: "While" becomes
        // TK_WHILE.
        text_[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    text_[keep] = 0;
    length_ = static_cast<int32_t>(keep);
    // The column counts the letters taken straight from source_; the advance that follows counts
    // the character after the word.
    column_ += static_cast<int32_t>(end - pos_);
    pos_ = end;
    advance();
    kind_ = keywordKind(text_, length_);
}

void CLEX::next() {
    // Stepping head_ back by one (adding HISTORY keeps it non-negative) makes the previous token
    // slot 1 and moves every older entry one slot deeper, overwriting the oldest.
    head_ = (head_ + HISTORY - 1) % HISTORY;
    // Most tokens are short: a fixed-size copy is a few moves, not a call.
    if (length_ < 16)
        std::memcpy(history_[head_], text_, 16);
    else
        std::memcpy(history_[head_], text_, static_cast<size_t>(length_) + 1);
    for (;;) {
        length_ = 0;
        text_[0] = 0;
        while (cur_ <= 32 && cur_ != 0)
            advance();
        if (cur_ == 0) {
            kind_ = TK_EOF;
            return;
        }
        if (isLetter(cur_)) {
            identifier();
            return;
        }
        if (isDigit(cur_)) {
            // The counters wrap as 32-bit numbers; the float value is built from
            // every digit in extended precision, so long fractions stay exact.
            uint32_t whole = 0;
            long double wholeExact = 0;
            while (isDigit(cur_)) {
                append();
                // Example: "4294967297" wraps to an intValue of 1, while the extended-precision
                // value keeps every digit.
                whole = whole * 10u + static_cast<uint32_t>(cur_ - '0');
                wholeExact = wholeExact * 10 + (cur_ - '0');
                advance();
            }
            intValue_ = static_cast<int32_t>(whole);
            // A dot after digits always makes a float, even with no digits after it: "3." gives
            // 3.0. A dot that is not preceded by digits is the '.' symbol.
            if (cur_ == '.') {
                kind_ = TK_FLOAT;
                take();
                long double num = 0, den = 1;
                while (isDigit(cur_)) {
                    append();
                    num = num * 10 + (cur_ - '0');
                    den *= 10;
                    advance();
                }
                // Example: "2.25" gives num 25 and den 100, so 0.25 + 2 = 2.25 before the single
                // rounding to float.
                floatValue_ = static_cast<float>(num / den + wholeExact);
            } else {
                kind_ = TK_INT;
            }
            return;
        }
        // The quotes are not kept in text_, and there are no escape sequences. A line feed or the
        // end of text before the closing quote throws, so a string cannot span lines.
        if (cur_ == '"') {
            advance();
            while (cur_ != 0 && cur_ != '\n' && cur_ != '"')
                take();
            if (cur_ != '"') throw ZeltException("Unexpected end of String", "");
            advance();
            kind_ = TK_STRING;
            return;
        }
        // The slash is consumed before the decision, so a lone slash sets its own text. A comment
        // restarts the loop, which then scans the token after it.
        if (cur_ == '/') {
            advance();
            if (cur_ == '/') {
                while (cur_ != '\n' && cur_ != 0)
                    advance();
                continue;
            }
            kind_ = '/';
            std::strcpy(text_, "/");
            length_ = 1;
            return;
        }
        if (isSymbol(cur_)) {
            char c = static_cast<char>(cur_);
            kind_ = static_cast<uint8_t>(c);
            take();
            // Only the listed pairs merge, so "&&" or "||" comes out as two single-character
            // tokens.
            if (cur_ == '=' && (c == '!' || c == '<' || c == '>' || c == '=')) {
                take();
                kind_ = c == '!' ? TK_NE : c == '<' ? TK_LE : c == '>' ? TK_GE : TK_EQ;
            } else if (cur_ == '+' && c == '+') {
                take();
                kind_ = TK_INC;
            } else if (cur_ == '-' && c == '-') {
                take();
                kind_ = TK_DEC;
            }
            return;
        }
        // Any other character, for example '#' or '@', ends scanning with an error.
        throw ZeltException("UnExpected Character", "");
    }
}

void CLEX::tokenName(char* buf, size_t max, uint32_t kind) {
    if (!buf || max == 0) return;
    if (kind == TK_EOF) {
        std::snprintf(buf, max, "<End Of File>");
    } else if (kind < 256) {
        std::snprintf(buf, max, "['%c' Character]", static_cast<char>(kind));
    } else if (kind == TK_IDENT) {
        std::snprintf(buf, max, "<Identifier>");
    } else if (kind == TK_STRING) {
        std::snprintf(buf, max, "<String>");
    } else if (kind == TK_INT) {
        std::snprintf(buf, max, "<Integer>");
    } else if (kind == TK_FLOAT) {
        std::snprintf(buf, max, "<Floating Point>");
    } else if (kind >= TK_IF && kind <= TK_CONST) {
        // kind - 512 is the number of commas to pass. For TK_ELSE (514) two commas are passed,
        // which leaves p at "else", and strcspn stops at the next comma.
        const char* p = kKeywords;
        for (uint32_t skip = kind - 512; skip > 0; ++p)
            if (*p == ',') --skip;
        size_t len = std::strcspn(p, ",");
        std::snprintf(buf, max, "\"%.*s\"", static_cast<int>(len), p);
    } else {
        std::snprintf(buf, max, "[Unknown Symbol]");
    }
}

// After four next calls the faulty token sits in slot 4. The text is slots 8 to 5, the fault
// marked >>> <<<, slots 3 to 1, and the new current token: nine in all. It consumes tokens, so it
// only suits error reporting.
void CLEX::context(char* buf, size_t max) {
    for (int i = 0; i < 4; ++i)
        next();
    std::string s;
    for (int slot = 8; slot >= 5; --slot)
        s += std::string(history(slot)) + " ";
    s += std::string(">>>") + history(4) + "<<< ";
    for (int slot = 3; slot >= 1; --slot)
        s += std::string(history(slot)) + " ";
    s += text_;
    if (buf && max > 0) std::snprintf(buf, max, "%s", s.c_str());
}
