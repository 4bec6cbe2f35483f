/*
 * Supplies the command library that CScript registers in its constructor, plus the number and name
 * helpers the commands share. Each command receives a call vector whose arguments are already
 * evaluated, checks their count with argCount, and returns a new text or null. A null result makes
 * CScript::execute log the call and yield "?". Numbers travel as text: scriptAtof and scriptAtoi
 * read them, arithmetic runs in single precision through f32, and scriptFormatNumber writes the
 * result. Scene and screen commands go through script.host(), preference commands through
 * script.settings(), and lines marked fromNetwork are kept from locked keys and outside paths.
 */
#include "script/ScriptCmd.h"

#include "core/Engine.h"
#include "core/Log.h"
#include "core/Os.h"
#include "core/Settings.h"
#include "script/Script.h"
#include "script/ScriptHost.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static const char kUnit[] = "ScriptCmd";

// ---------------------------------------------------------------------------
// Numbers

namespace {

// Forces a value to single precision: the x87 unit of the 32-bit build would
// otherwise carry extra bits into the next operation or into the text.
float f32(float x) {
    volatile float v = x;
    return v;
}

// A non-negative integer in base 10^9 limbs, least significant first.
class BigDecimal {
  public:
    // Splits v into base-10^9 limbs. The do-while leaves one zero limb for v == 0, so digits()
    // always has a top limb.
    explicit BigDecimal(uint64_t v) {
        do {
            limbs_.push_back(static_cast<uint32_t>(v % kBase));
            v /= kBase;
        } while (v);
    }
    // Multiplies in place by a small factor. t stays below 10^9 * 2^32 plus carry, which fits in
    // 64 bits, and any leftover carry is appended as new limbs.
    void mul(uint32_t k) {
        uint64_t carry = 0;
        for (uint32_t& l : limbs_) {
            uint64_t t = static_cast<uint64_t>(l) * k + carry;
            l = static_cast<uint32_t>(t % kBase);
            carry = t / kBase;
        }
        while (carry) {
            limbs_.push_back(static_cast<uint32_t>(carry % kBase));
            carry /= kBase;
        }
    }
    // The top limb is written without padding and each lower limb as exactly nine digits, so limbs
    // {5, 1}, the value 1,000,000,005, print as "1" followed by "000000005".
    std::string digits() const {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%u", limbs_.back());
        std::string s = buf;
        for (size_t i = limbs_.size() - 1; i-- > 0;) {
            std::snprintf(buf, sizeof buf, "%09u", limbs_[i]);
            s += buf;
        }
        return s;
    }

  private:
    static const uint32_t kBase = 1000000000u;
    std::vector<uint32_t> limbs_;
};

} // namespace

// Writes the exact decimal value of the float, rounded to sixteen significant digits, always with
// a decimal point and without trailing zeros. 1.0f gives "1.", 100.0f gives "100." and 0.5f gives
// "0.5". Both zeros give "0.".
std::string scriptFormatNumber(float value) {
    double d = value; // the value is widened, then written
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    if (d == 0) return "0.";
    std::string sign = d < 0 ? "-" : "";
    d = std::fabs(d);

    // The exact value M * 2^E, then its exact decimal digits D with the value
    // being 0.D * 10^(K).
    int e2;
    double m = std::frexp(d, &e2);
    // m lies in [0.5, 1), so m * 2^53 is an exact integer. For 0.5f, frexp gives m = 0.5 and e2 =
    // 0, so mant = 2^52 and exp2 = -53.
    uint64_t mant = static_cast<uint64_t>(std::ldexp(m, 53));
    int exp2 = e2 - 53;
    // Zero bits move into the exponent to keep the big number short; mant is nonzero because zero
    // returned above. For 0.5f the loop ends at mant = 1, exp2 = -1.
    while ((mant & 1) == 0) {
        mant >>= 1;
        ++exp2;
    }
    BigDecimal big(mant);
    int scale10 = 0;
    if (exp2 >= 0) {
        for (int i = 0; i < exp2; ++i)
            big.mul(2);
    } else {
        // A negative power uses M * 2^-n = M * 5^n / 10^n, so 0.5f becomes 1 * 5 = 5 with scale10
        // = -1.
        for (int i = 0; i < -exp2; ++i)
            big.mul(5); // M * 5^n / 10^n
        scale10 = exp2;
    }
    std::string digits = big.digits();
    // exp10 is the power of ten of the first digit: "5" with scale10 -1 gives 1 - 1 - 1 = -1, that
    // is 0.5.
    int exp10 = static_cast<int>(digits.size()) + scale10 - 1; // of the first digit

    // Sixteen significant digits, rounded to nearest, ties to even.
    const size_t kDigits = 16;
    // Worked case: 0.1f is exactly 0.100000001490116119384765625. That cuts to 1000000014901161
    // with next digit 1, so there is no rounding up and the result is "0.1000000014901161".
    if (digits.size() > kDigits) {
        char next = digits[kDigits];
        bool rest = digits.find_first_not_of('0', kDigits + 1) != std::string::npos;
        bool odd = (digits[kDigits - 1] - '0') & 1;
        digits.resize(kDigits);
        if (next > '5' || (next == '5' && (rest || odd))) {
            int i = kDigits - 1;
            // A carry through sixteen nines turns them into "1" followed by zeros. pop_back
            // restores sixteen digits, and exp10 moves one power of ten up.
            while (i >= 0 && digits[i] == '9')
                digits[i--] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                digits.insert(digits.begin(), '1');
                digits.pop_back();
                ++exp10;
            }
        }
    }
    // A nonzero digit always remains, so last is never npos. Zeros dropped here are filled back
    // below when they belong to the integer part.
    size_t last = digits.find_last_not_of('0');
    digits.resize(last + 1);

    // Exponent form below 0.1 or from 10^16 up, with a sign and at least three exponent digits:
    // 0.001f gives "1.000000047497451e-003".
    if (exp10 < -1 || exp10 >= 16) {
        char ebuf[16];
        std::snprintf(ebuf, sizeof ebuf, "e%c%03d", exp10 < 0 ? '-' : '+', exp10 < 0 ? -exp10 : exp10);
        return sign + digits.substr(0, 1) + "." + digits.substr(1) + ebuf;
    }
    if (exp10 < 0) return sign + "0." + digits;
    // Fixed form: 100.0f has digits "1" and exp10 2, so two zeros are appended to make the integer
    // part "100", the fraction is empty and the result is "100.".
    size_t intLen = static_cast<size_t>(exp10) + 1;
    if (digits.size() < intLen) digits.append(intLen - digits.size(), '0');
    return sign + digits.substr(0, intLen) + "." + digits.substr(intLen);
}

// Reads optional white space, one sign and decimal digits, stopping at the first other character.
// " -12abc" gives -12, while "abc", "" and "?" give 0. Out-of-range values clamp to INT_MIN or
// INT_MAX.
int scriptAtoi(const char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        ++s;
    bool neg = false;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        // Once v passes INT_MAX + 1 it stops growing, so a long digit string cannot overflow the
        // 64-bit accumulator and still clamps.
        if (v <= static_cast<long long>(INT_MAX) + 1) v = v * 10 + (*s - '0');
    }
    if (neg) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

float scriptAtof(const char* s) {
    // Only the decimal form is taken (no hexadecimal, "inf" or "nan"), so both
    // builds read the same texts; the accepted part is then rounded to single
    // precision by strtof, which rounds correctly in both C libraries.
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        ++s;
    std::string num;
    if (*s == '+' || *s == '-') num += *s++;
    size_t digits = 0;
    while (*s >= '0' && *s <= '9')
        num += *s++, ++digits;
    if (*s == '.') {
        num += *s++;
        while (*s >= '0' && *s <= '9')
            num += *s++, ++digits;
    }
    // A text without any digit, such as "-", "." or "inf", reads as 0.
    if (digits == 0) return 0.0f;
    // The exponent is taken only when a digit follows its optional sign: "2e3" gives 2000, while
    // "2e" and "2e+" read as 2.
    if (*s == 'e' || *s == 'E') {
        const char* e = s + 1;
        if (*e == '+' || *e == '-') ++e;
        if (*e >= '0' && *e <= '9') {
            while (s < e)
                num += *s++;
            while (*s >= '0' && *s <= '9')
                num += *s++;
        }
    }
    return f32(std::strtof(num.c_str(), nullptr));
}

// ---------------------------------------------------------------------------
// Texts and names

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares ASCII letters without case. The lengths must match first, so "Abc" equals "aBC" but not
// "abc ".
bool equalNoCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

} // namespace

// Returns the part of the caption before the last case-insensitive occurrence of kTag, with the
// spaces before the tag removed. A caption without the tag, or shorter than it, gives the empty
// text.
std::string winampSongTitle(const char* caption) {
    static const char kTag[] = "- winamp";
    const size_t tagLen = sizeof kTag - 1;
    size_t len = std::strlen(caption);
    if (len < tagLen) return "";
    // pos walks from the last place the tag fits down to 0, so a title that itself contains the
    // tag is cut at the final occurrence.
    for (size_t pos = len - tagLen + 1; pos-- > 0;) {
        size_t i = 0;
        while (i < tagLen && lower(caption[pos + i]) == kTag[i])
            ++i;
        if (i == tagLen) {
            while (pos > 0 && caption[pos - 1] == ' ')
                --pos;
            return std::string(caption, pos);
        }
    }
    return "";
}

// Accepts only relative names that cannot climb out of their folder. It refuses empty names, a
// leading '\' or '/', any ':' and any part that is exactly "..". "shots/a.bmp" passes; "a/../b",
// "..\x" and "c:x" do not; "..a" passes.
bool scriptNameStaysInside(const char* name) {
    if (!*name || name[0] == '\\' || name[0] == '/' || std::strchr(name, ':')) return false;
    const char* part = name;
    for (const char* p = name;; ++p) {
        if (*p == '\\' || *p == '/' || *p == '\0') {
            if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
            if (!*p) break;
            part = p + 1;
        }
    }
    return true;
}

bool scriptKeyLockedFromNetwork(const char* key) {
    return std::strncmp(key, "network/", 8) == 0 || std::strncmp(key, "key/", 4) == 0;
}

// ---------------------------------------------------------------------------
// The commands

namespace {

// Counts slot 0 too, so argCount == 2 means one argument.
int argCount(char** argv) {
    int n = 0;
    while (argv[n])
        ++n;
    return n;
}

char* text(const char* s) { return CScript::newText(s); }
char* text(const std::string& s) { return CScript::newText(s); }
char* ok() { return text("ok"); }
char* intText(long long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", v);
    return text(buf);
}
// Numbers go through scriptFormatNumber, so each finite result carries a '.'.
char* numText(float v) { return text(scriptFormatNumber(v)); }
// Integer truth: "1" and "-3" are true, while "0", "0.5", "abc" and "?" are false.
bool truth(const char* s) { return scriptAtoi(s) != 0; }

// Evaluates a copy of a script text (a loop body, a branch, a condition).
std::string evalText(CScript& script, const char* s) { return script.run(s); }

std::string fmtKey(const char* fmt, const char* a, const char* b = nullptr) {
    char buf[CSettings::TEXT_MAX + 1];
    // The buffer holds TEXT_MAX characters, so longer keys are cut. With a single "%s" in fmt, b
    // is passed but not used.
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// A scene index argument: it must hold a digit (so "?" from a failed command
// never selects entry 0) and lie inside the scene list.
bool sceneIndex(CScript& script, const char* arg, int& index) {
    ScriptHost* host = script.host();
    int count;
    // A host that cannot give a count fails every index. The digit check runs before scriptAtoi,
    // which would read "?" as 0.
    if (!host || !std::strpbrk(arg, "0123456789") || !host->sceneCount(count)) return false;
    index = scriptAtoi(arg);
    return index >= 0 && index < count;
}

bool sceneOfType(CScript& script, const char* arg, ScriptHost::SceneType type, int& index) {
    return sceneIndex(script, arg, index) && script.host()->sceneType(index) == type;
}

// The preference key of an entry: prefix + its "file" information [+ "/" + name].
bool sceneKey(CScript& script, int index, const char* prefix, const char* name, std::string& key) {
    std::string file;
    // The key is built from the scene's "file" information: file "x.zelt" gives "prefs/x.zelt", or
    // "var/x.zelt/name" when a name is given.
    if (!script.host()->sceneInfo(index, "file", file)) return false;
    std::string fmt = std::string(prefix) + "%s" + (name ? "/%s" : "");
    key = fmtKey(fmt.c_str(), file.c_str(), name);
    return true;
}

// --- text and variables

char* cmdStrcat(CScript&, char** argv) {
    // Joins all arguments in order; with none it returns the empty text.
    std::string s;
    for (int i = 1; argv[i]; ++i)
        s += argv[i];
    return text(s);
}

char* cmdGet(CScript& script, char** argv) {
    if (argCount(argv) != 2) return nullptr;
    const char* v = script.variables().get(argv[1]);
    // An unknown variable reads here as the empty text, unlike a bare variable name in a line,
    // which warns and yields "?".
    return text(v ? v : "");
}

char* cmdSet(CScript& script, char** argv) {
    if (argCount(argv) != 3) return nullptr;
    script.variables().set(argv[1], argv[2]);
    return ok();
}

char* cmdPrint(CScript&, char** argv) {
    if (argCount(argv) != 2) return nullptr;
    logInfo(SRCPOS, "script =>", argv[1]);
    return ok();
}

char* cmdNewline(CScript&, char** argv) { return argCount(argv) == 1 ? text("\n") : nullptr; }

// Ignores its arguments, which were already evaluated, so hide(set([x],[1])) runs the set and
// yields the empty text.
char* cmdHide(CScript&, char**) { return text(""); }

char* cmdEqual(CScript&, char** argv) {
    if (argCount(argv) != 3) return nullptr;
    // Compares bytes with case, so "1" and "1.0" are not equal.
    return text(std::strcmp(argv[1], argv[2]) == 0 ? "1" : "0");
}

char* cmdNot(CScript&, char** argv) {
    if (argCount(argv) != 2) return nullptr;
    return text(truth(argv[1]) ? "0" : "1");
}

int colourChannel(const char* arg) {
    // Scales 0..1 to 0..255 and rounds half up: "0.5" gives 127.5 + 0.5 = 128, "1" gives 255, and
    // values at or below 0 give 0.
    float v = f32(f32(scriptAtof(arg) * 255.0f) + 0.5f);
    if (!(v > 0)) return 0; // NaN too
    if (v >= 255) return 255;
    return static_cast<int>(v);
}

char* cmdHtmlcol(CScript&, char** argv) {
    if (argCount(argv) != 4) return nullptr;
    char buf[16];
    // Writes upper-case hex after '#': the arguments "1", "0.5" and "0" give "#FF8000".
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", colourChannel(argv[1]), colourChannel(argv[2]),
                  colourChannel(argv[3]));
    return text(buf);
}

char* cmdStrlen(CScript&, char** argv) {
    if (argCount(argv) != 2) return nullptr;
    return intText(static_cast<long long>(std::strlen(argv[1])));
}

char* cmdStrchar(CScript&, char** argv) {
    if (argCount(argv) != 3) return nullptr;
    long long len = static_cast<long long>(std::strlen(argv[1]));
    int pos = scriptAtoi(argv[2]);
    if (pos < 0 || pos >= len) return text("0");
    // The byte is read as a signed char, so bytes from 0x80 up come out negative. "A" at position
    // 0 gives 65, and positions outside the text give "0".
    return intText(static_cast<signed char>(argv[1][pos]));
}

char* cmdStrlwr(CScript&, char** argv) {
    if (argCount(argv) != 2) return nullptr;
    std::string s = argv[1];
    for (char& c : s)
        c = lower(c);
    return text(s);
}

char* cmdStrupr(CScript&, char** argv) {
    if (argCount(argv) != 2) return nullptr;
    std::string s = argv[1];
    for (char& c : s)
        c = upper(c);
    return text(s);
}

// An empty search text finds nothing: the text comes back unchanged.
char* cmdStrreplace(CScript&, char** argv) {
    if (argCount(argv) != 4) return nullptr;
    const char* s = argv[1];
    const char* search = argv[2];
    size_t n = std::strlen(search);
    if (n == 0) return text(s);
    std::string out;
    // Replaces left to right without overlap: "aaa" with search "aa" and replacement "b" gives
    // "ba".
    while (const char* hit = std::strstr(s, search)) {
        out.append(s, hit);
        out += argv[3];
        s = hit + n;
    }
    out += s;
    return text(out);
}

// The file "data\" + name of the installation, its lines joined with their line
// ends (a CR LF pair reads as one line feed, as Windows text files do).
char* cmdLoadfile(CScript& script, char** argv) {
    // The name must stay inside the data folder, and the folder must be known. A missing or empty
    // file also fails the command.
    if (argCount(argv) != 2 || !scriptNameStaysInside(argv[1])) return nullptr;
    const std::string& dir = script.dataDir();
    if (dir.empty()) return nullptr;
    FILE* f = os::openFile((dir + argv[1]).c_str(), "rb");
    if (!f) return nullptr;
    std::string content;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        content.append(buf, n);
    std::fclose(f);
    std::string out;
    out.reserve(content.size());
    for (size_t i = 0; i < content.size(); ++i) {
        // Only a CR directly followed by LF is dropped; a lone CR is kept.
        if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') continue;
        out += content[i];
    }
    if (out.empty()) return nullptr;
    return text(out);
}

// --- arithmetic and control

typedef float (*BinaryOp)(float, float);

// Both operands go through scriptAtof, so a non-number reads as 0: adding "abc" and "1" gives
// "1.".
char* binary(char** argv, BinaryOp op) {
    if (argCount(argv) != 3) return nullptr;
    return numText(f32(op(scriptAtof(argv[1]), scriptAtof(argv[2]))));
}

char* cmdAdd(CScript&, char** argv) {
    return binary(argv, [](float a, float b) { return f32(a + b); });
}
char* cmdSub(CScript&, char** argv) {
    return binary(argv, [](float a, float b) { return f32(a - b); });
}
char* cmdMul(CScript&, char** argv) {
    return binary(argv, [](float a, float b) { return f32(a * b); });
}
char* cmdDiv(CScript&, char** argv) {
    // A divisor that reads as 0, including any non-numeric text, fails the call.
    if (argCount(argv) != 3 || scriptAtof(argv[2]) == 0.0f) return nullptr;
    return binary(argv, [](float a, float b) { return f32(a / b); });
}

char* cmdRound(CScript&, char** argv) {
    if (argCount(argv) != 2) return nullptr;
    // Adds 0.5 and then truncates toward zero: "2.5" gives 3, "2.4" gives 2, and "-2.7" becomes
    // -2.2 and so -2. NaN gives "0", and values beyond the int range clamp.
    float v = f32(scriptAtof(argv[1]) + 0.5f);
    if (std::isnan(v)) return text("0");
    if (v >= 2147483648.0f) return intText(INT_MAX);
    if (v <= -2147483648.0f) return intText(INT_MIN);
    return intText(static_cast<int>(v));
}

char* cmdFor(CScript& script, char** argv) {
    if (argCount(argv) != 5) return nullptr;
    // The loop variable is set to the decimal text of i before each pass, and last < first runs
    // nothing. The body arrives already evaluated, so a body written as a bracket constant reaches
    // here as script text that evalText runs anew on each pass.
    long long first = scriptAtoi(argv[2]), last = scriptAtoi(argv[3]);
    for (long long i = first; i <= last; ++i) { // 64 bits: last may be INT_MAX
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld", i);
        script.variables().set(argv[1], buf);
        evalText(script, argv[4]);
    }
    return ok();
}

char* cmdWhile(CScript& script, char** argv) {
    if (argCount(argv) != 3) return nullptr;
    // The condition text is evaluated again before every run of the body. After WHILE_MAX runs the
    // loop stops and still returns ok.
    for (int runs = 0; runs < CScript::WHILE_MAX; ++runs) {
        if (!truth(evalText(script, argv[1]).c_str())) break;
        evalText(script, argv[2]);
    }
    return ok();
}

char* cmdIf(CScript& script, char** argv) {
    int n = argCount(argv);
    if (n != 3 && n != 4) return nullptr;
    // The condition is already a value; only the chosen branch text is evaluated again, and its
    // value is the result. Without an else branch, a false condition gives the empty text.
    if (truth(argv[1])) return text(evalText(script, argv[2]));
    if (n == 4) return text(evalText(script, argv[3]));
    return text("");
}

// --- preferences

char* cmdGetinfo(CScript& script, char** argv) {
    CSettings* s = script.settings();
    if (argCount(argv) != 2 || !s) return nullptr;
    // A missing preference reads as the empty text.
    return text(s->getString(argv[1], ""));
}

// A preference that a network line may not change: refused with a warning.
bool refusedFromNetwork(CScript& script, const std::string& key) {
    // Only lines inside a NetworkLine are checked; local lines may change any key.
    if (!script.fromNetwork() || !scriptKeyLockedFromNetwork(key.c_str())) return false;
    logWarn(SRCPOS, "NETWORK ERROR : PREFERENCE LOCKED", key.c_str());
    return true;
}

// A screenshot name given by a network line: kept inside the data folder (and
// placed there), or refused with a warning.
bool screenshotName(CScript& script, const char* name, std::string& file) {
    file = name;
    // Local lines keep the name as given. Network names are checked and placed under the data
    // folder.
    if (!script.fromNetwork()) return true;
    if (!scriptNameStaysInside(name) || script.dataDir().empty()) {
        logWarn(SRCPOS, "NETWORK ERROR : FILE NAME REFUSED", name);
        return false;
    }
    file = script.dataDir() + name;
    return true;
}

char* cmdSetinfo(CScript& script, char** argv) {
    CSettings* s = script.settings();
    if (argCount(argv) != 3 || !s || refusedFromNetwork(script, argv[1])) return nullptr;
    s->SET(argv[1], argv[2]);
    return ok();
}

char* cmdAddinfo(CScript& script, char** argv) {
    CSettings* s = script.settings();
    if (argCount(argv) != 3 || !s) return nullptr;
    // A list is kept as "<name>/count" with entries "<name>/0" up to count - 1. The network lock
    // is checked on the count key, so it follows the list name's prefix.
    std::string countKey = fmtKey("%s/count", argv[1]);
    if (refusedFromNetwork(script, countKey)) return nullptr;
    int count = s->getInt(countKey.c_str(), 0);
    for (int i = 0; i < count; ++i) {
        char pos[16];
        std::snprintf(pos, sizeof pos, "%d", i);
        // A value already in the list leaves it unchanged and still returns ok.
        if (std::strcmp(s->getString(fmtKey("%s/%s", argv[1], pos).c_str(), ""), argv[2]) == 0) return ok();
    }
    char pos[16];
    std::snprintf(pos, sizeof pos, "%d", count);
    s->SET(fmtKey("%s/%s", argv[1], pos).c_str(), argv[2]);
    // Worked case: list "recent" with count 2 gets "recent/2" set to the value, then count 3.
    s->setInt(countKey.c_str(), count + 1);
    return ok();
}

char* cmdTakeinfo(CScript& script, char** argv) {
    CSettings* s = script.settings();
    if (argCount(argv) != 3 || !s) return nullptr;
    std::string countKey = fmtKey("%s/count", argv[1]);
    if (refusedFromNetwork(script, countKey)) return nullptr;
    int count = s->getInt(countKey.c_str(), 0);
    auto entryKey = [&](int i) {
        char pos[16];
        std::snprintf(pos, sizeof pos, "%d", i);
        return fmtKey("%s/%s", argv[1], pos);
    };
    int found = -1;
    // The search runs from the end, so of duplicate entries the last one is removed.
    for (int i = count - 1; i >= 0 && found < 0; --i)
        if (std::strcmp(s->getString(entryKey(i).c_str(), ""), argv[2]) == 0) found = i;
    // A value not in the list is not an error.
    if (found < 0) return ok();
    // The count drops first, then later entries move down one slot. Removing entry 1 of 0..3
    // copies 2 to 1 and 3 to 2. Readers go by the count, so the old last slot is no longer read.
    s->setInt(countKey.c_str(), count - 1);
    for (int i = found; i + 1 < count; ++i) {
        std::string later = s->getString(entryKey(i + 1).c_str(), "");
        s->SET(entryKey(i).c_str(), later.c_str());
    }
    return ok();
}

// --- scenes, sequencer and overlays

char* cmdGetcount(CScript& script, char** argv) {
    int count;
    if (argCount(argv) != 1 || !script.host() || !script.host()->sceneCount(count)) return nullptr;
    return intText(count);
}

char* cmdGetinf(CScript& script, char** argv) {
    int index;
    std::string value;
    if (argCount(argv) != 3 || !sceneIndex(script, argv[1], index) ||
        !script.host()->sceneInfo(index, argv[2], value))
        return nullptr;
    return text(value);
}

char* cmdGetpref(CScript& script, char** argv) {
    int index;
    std::string key;
    CSettings* s = script.settings();
    if (argCount(argv) != 2 || !s || !sceneIndex(script, argv[1], index) ||
        !sceneKey(script, index, "prefs/", nullptr, key))
        return nullptr;
    // An unset scene preference reads as 10.
    return numText(s->getFloat(key.c_str(), 10.0f));
}

char* cmdSetpref(CScript& script, char** argv) {
    int index;
    std::string key;
    CSettings* s = script.settings();
    if (argCount(argv) != 3 || !s || !sceneIndex(script, argv[1], index) ||
        !sceneKey(script, index, "prefs/", nullptr, key))
        return nullptr;
    // The value is parsed as a number, so non-numeric text stores 0.
    s->setFloat(key.c_str(), scriptAtof(argv[2]));
    return ok();
}

char* cmdGetsetting(CScript& script, char** argv) {
    int index;
    std::string key;
    CSettings* s = script.settings();
    if (argCount(argv) != 3 || !s || !sceneIndex(script, argv[1], index) ||
        !sceneKey(script, index, "var/", argv[2], key))
        return nullptr;
    // An unset scene setting reads as 0.
    return numText(s->getFloat(key.c_str(), 0.0f));
}

char* cmdSetsetting(CScript& script, char** argv) {
    int index;
    std::string key;
    CSettings* s = script.settings();
    if (argCount(argv) != 4 || !s || !sceneIndex(script, argv[1], index) ||
        !sceneKey(script, index, "var/", argv[2], key))
        return nullptr;
    s->setFloat(key.c_str(), scriptAtof(argv[3]));
    return ok();
}

char* pick(CScript& script, char** argv, bool fade) {
    ScriptHost* host = script.host();
    int index = -1;
    if (argCount(argv) != 1 || !host) return nullptr;
    // A success with a negative index counts as failure.
    if (!(fade ? host->pickFade(index) : host->pickScene(index)) || index < 0) return nullptr;
    return intText(index);
}
char* cmdRandomscene(CScript& script, char** argv) { return pick(script, argv, false); }
char* cmdRandomfade(CScript& script, char** argv) { return pick(script, argv, true); }

char* cmdChangescene(CScript& script, char** argv) {
    int scene, fade;
    // The first argument must name an entry of type SCENE and the second one of type FADE. A
    // swapped pair fails without asking the host to change anything.
    if (argCount(argv) != 3 || !sceneOfType(script, argv[1], ScriptHost::SCENE, scene) ||
        !sceneOfType(script, argv[2], ScriptHost::FADE, fade) || !script.host()->changeScene(scene, fade))
        return nullptr;
    return ok();
}

char* cmdSetlock(CScript& script, char** argv) {
    // Any value with integer truth locks; "0" and non-numbers unlock.
    if (argCount(argv) != 2 || !script.host() || !script.host()->setLock(truth(argv[1]))) return nullptr;
    return ok();
}

char* cmdGetlock(CScript& script, char** argv) {
    bool lock;
    if (argCount(argv) != 1 || !script.host() || !script.host()->getLock(lock)) return nullptr;
    return text(lock ? "1" : "0");
}

char* cmdGetcurrentscene(CScript& script, char** argv) {
    int index;
    if (argCount(argv) != 1 || !script.host() || !script.host()->currentScene(index)) return nullptr;
    return intText(index);
}

char* cmdFind(CScript& script, char** argv) {
    ScriptHost* host = script.host();
    int count;
    if (argCount(argv) != 3 || !host || !host->sceneCount(count)) return nullptr;
    for (int i = 0; i < count; ++i) {
        std::string info;
        if (!host->sceneInfo(i, argv[1], info)) continue;
        // The information is cut to TEXT_MAX, then compared with ASCII letters matched without
        // case. The first match wins, and no match fails the call, so the line sees "?".
        if (info.size() > CSettings::TEXT_MAX) info.resize(CSettings::TEXT_MAX);
        if (equalNoCase(info, argv[2])) return intText(i);
    }
    return nullptr;
}

char* cmdGettweak(CScript& script, char** argv) {
    int index;
    float value;
    if (argCount(argv) != 3 || !sceneIndex(script, argv[1], index) ||
        !script.host()->getTweak(index, scriptAtoi(argv[2]), value))
        return nullptr;
    return numText(value);
}

char* cmdSettweak(CScript& script, char** argv) {
    int index;
    if (argCount(argv) != 4 || !sceneIndex(script, argv[1], index) ||
        !script.host()->setTweak(index, scriptAtoi(argv[2]), scriptAtof(argv[3])))
        return nullptr;
    return ok();
}

char* cmdAddoverlay(CScript& script, char** argv) {
    int index;
    if (argCount(argv) != 2 || !sceneOfType(script, argv[1], ScriptHost::OVERLAY, index) ||
        !script.host()->addOverlay(index))
        return nullptr;
    return ok();
}

char* cmdRemoveoverlay(CScript& script, char** argv) {
    int index;
    if (argCount(argv) != 2 || !sceneOfType(script, argv[1], ScriptHost::OVERLAY, index) ||
        !script.host()->removeOverlay(index))
        return nullptr;
    return ok();
}

char* cmdGetoverlay(CScript& script, char** argv) {
    int index;
    // The argument is a position in the overlay list, not a scene index, so sceneIndex is not
    // used.
    if (argCount(argv) != 2 || !script.host() || !script.host()->overlayAt(scriptAtoi(argv[1]), index))
        return nullptr;
    return intText(index);
}

char* cmdFindoverlay(CScript& script, char** argv) {
    int index, position;
    if (argCount(argv) != 2 || !sceneIndex(script, argv[1], index) ||
        !script.host()->findOverlay(index, position))
        return nullptr;
    return intText(position);
}

char* cmdReload(CScript& script, char** argv) {
    int index;
    if (argCount(argv) != 2 || !sceneIndex(script, argv[1], index) || !script.host()->reloadScene(index))
        return nullptr;
    return ok();
}

// --- screens, files and the window

char* cmdNextfile(CScript&, char** argv) {
    if (argCount(argv) != 3) return nullptr;
    // Tries prefix + 000 + suffix up to 999 and returns the first name that cannot be opened for
    // reading. "shot" and ".bmp" give "shot000.bmp" in a folder without such files. When all 1000
    // names open, the command fails.
    for (int i = 0; i < 1000; ++i) {
        char num[8];
        std::snprintf(num, sizeof num, "%03d", i);
        std::string name = std::string(argv[1]) + num + argv[2];
        FILE* f = os::openFile(name.c_str(), "rb");
        if (!f) return text(name);
        std::fclose(f);
    }
    return nullptr;
}

char* cmdScreenshot(CScript& script, char** argv) {
    std::string file;
    // Names of three characters or fewer are refused before the host is asked.
    if (argCount(argv) != 2 || std::strlen(argv[1]) <= 3 || !script.host() ||
        !screenshotName(script, argv[1], file) || !script.host()->screenshot(file.c_str()))
        return nullptr;
    return ok();
}

char* cmdLargescreenshot(CScript& script, char** argv) {
    std::string file;
    if (argCount(argv) != 2 || std::strlen(argv[1]) <= 3 || !script.host() ||
        !screenshotName(script, argv[1], file) || !script.host()->largeScreenshot(file.c_str()))
        return nullptr;
    return ok();
}

// The thumbnail "<web root>/scene/<name>.jpg" that the web interface serves.
char* cmdMiniscreenshot(CScript& script, char** argv) {
    if (argCount(argv) != 2 || !scriptNameStaysInside(argv[1]) || !script.host()) return nullptr;
    CSettings* s = script.settings();
    // Without settings, or when unset, the size is 64 x 48.
    int w = s ? s->getInt("network/thumbx", 64) : 64;
    int h = s ? s->getInt("network/thumby", 48) : 48;
    // A damaged preference must not ask for gigabytes (or, in 32 bits, a size
    // that wraps): thumbnails are at most THUMB_MAX on a side.
    if (w > THUMB_MAX || h > THUMB_MAX) {
        logWarn(SRCPOS, "Thumbnail size cut", (std::to_string(w) + " x " + std::to_string(h)).c_str());
        w = w > THUMB_MAX ? THUMB_MAX : w;
        h = h > THUMB_MAX ? THUMB_MAX : h;
    }
    // The name passed scriptNameStaysInside above, so the file stays below "<web root>/scene". An
    // empty web root makes the path begin with "/scene/".
    std::string path = script.webRoot() + "/scene/" + argv[1] + ".jpg";
    if (!script.host()->miniScreenshot(path.c_str(), w, h)) return nullptr;
    return ok();
}

char* cmdTogglefullscreen(CScript& script, char** argv) {
    if (argCount(argv) != 1 || !script.host() || !script.host()->requestFullScreenToggle()) return nullptr;
    return ok();
}

char* cmdWinampSong(CScript&, char** argv) {
    std::string caption;
    if (argCount(argv) != 1 || !playerCaption(caption)) return nullptr;
    // Fails when no caption can be read; a caption without the tag gives the empty text.
    return text(winampSongTitle(caption.c_str()));
}

char* cmdWinampCmd(CScript&, char** argv) {
    if (argCount(argv) != 2 || !playerCommand(scriptAtoi(argv[1]))) return nullptr;
    return text("");
}

char* cmdWinampUser(CScript&, char** argv) {
    int n = argCount(argv), answer;
    if (n != 2 && n != 3) return nullptr;
    // The optional second argument defaults to 0; the player's answer comes back as an integer.
    if (!playerUser(scriptAtoi(argv[1]), n == 3 ? scriptAtoi(argv[2]) : 0, answer)) return nullptr;
    return intText(answer);
}

struct CommandRow {
    const char* name;
    ScriptCommandFn fn;
};

// Each row is registered in turn, with addCommand placing it in front. The names are distinct and
// lower case, which find needs because it lowers the call name before comparing.
const CommandRow kCommands[] = {
    {"strcat", cmdStrcat},
    {"getcount", cmdGetcount},
    {"getinf", cmdGetinf},
    {"getpref", cmdGetpref},
    {"setpref", cmdSetpref},
    {"get", cmdGet},
    {"set", cmdSet},
    {"randomscene", cmdRandomscene},
    {"randomfade", cmdRandomfade},
    {"changescene", cmdChangescene},
    {"setlock", cmdSetlock},
    {"getlock", cmdGetlock},
    {"add", cmdAdd},
    {"sub", cmdSub},
    {"mul", cmdMul},
    {"div", cmdDiv},
    {"round", cmdRound},
    {"for", cmdFor},
    {"while", cmdWhile},
    {"print", cmdPrint},
    {"newline", cmdNewline},
    {"if", cmdIf},
    {"equal", cmdEqual},
    {"not", cmdNot},
    {"hide", cmdHide},
    {"getinfo", cmdGetinfo},
    {"setinfo", cmdSetinfo},
    {"addinfo", cmdAddinfo},
    {"takeinfo", cmdTakeinfo},
    {"gettweak", cmdGettweak},
    {"settweak", cmdSettweak},
    {"getsetting", cmdGetsetting},
    {"setsetting", cmdSetsetting},
    {"htmlcol", cmdHtmlcol},
    {"strlen", cmdStrlen},
    {"strchar", cmdStrchar},
    {"strlwr", cmdStrlwr},
    {"strupr", cmdStrupr},
    {"strreplace", cmdStrreplace},
    {"addoverlay", cmdAddoverlay},
    {"removeoverlay", cmdRemoveoverlay},
    {"getoverlay", cmdGetoverlay},
    {"findoverlay", cmdFindoverlay},
    {"getcurrentscene", cmdGetcurrentscene},
    {"nextfile", cmdNextfile},
    {"screenshot", cmdScreenshot},
    {"largescreenshot", cmdLargescreenshot},
    {"miniscreenshot", cmdMiniscreenshot},
    {"find", cmdFind},
    {"togglefullscreen", cmdTogglefullscreen},
    {"winamp_song", cmdWinampSong},
    {"winamp_cmd", cmdWinampCmd},
    {"winamp_user", cmdWinampUser},
    {"reload", cmdReload},
    {"loadfile", cmdLoadfile},
};
static_assert(sizeof kCommands / sizeof kCommands[0] == 55, "the library has 55 commands");

} // namespace

// Called by CScript's constructor. A second call on the same interpreter registers every command
// again, each copy shadowing the earlier one.
void registerScriptCommands(CScript& script) {
    for (const CommandRow& c : kCommands)
        script.addCommand(c.name, c.fn);
}
