/*
 * Implements the engine's native functions that scene code calls. Each one pops its arguments from
 * the machine's stack through the VMInterface callbacks, last argument first, and pushes at most
 * one result. Strings live in data memory one character per word, and every data-memory access
 * here goes through a bounds check that throws on an out-of-range address. A fixed table gives the
 * natives' names and order, and registerEngineNatives appends them to a program's table. The
 * settings natives reach the owning program through vm->scene; the script native uses one
 * process-wide hook.
 */
#include "scene/lang/usProcs.h"

#include "core/Log.h"
#include "core/Settings.h"
#include "core/ZeltException.h"
#include "scene/lang/usProgram.h"
#include "scene/lang/usWord.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char kUnit[] = "usProcs";

namespace {

// Shared by every program in the process; it is set and read only through setScriptLineRunner and
// scriptLineRunner.
ScriptLineRunner g_scriptRunner = nullptr;

[[noreturn]] void illegal() { throw ZeltException("VM", "Illegal Memory Access"); }

// Callers add offsets in 64 bits, so a base near INT32_MAX plus an index cannot wrap to a small
// valid address. The returned reference serves both reads and writes.
int32_t& word(VMInterface* vm, int64_t address) {
    if (address < 0 || address >= vm->dataSize) illegal();
    return vm->dataWords[address];
}

float popF(VMInterface* vm) { return vm->popFloat(vm); }
int32_t popI(VMInterface* vm) { return vm->popInt(vm); }
void pushF(VMInterface* vm, float f) { vm->pushFloat(vm, f); }
void pushI(VMInterface* vm, int32_t i) { vm->pushInt(vm, i); }

// The negated range test is also true for NaN, so NaN and out-of-range values both give INT32_MIN
// instead of an undefined conversion: 3e9 gives INT32_MIN, and -2.7 gives -2.
int32_t truncToInt(float f) {
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(f);
}

// Clamps to 0..1 and truncates after scaling: 0.5 gives 127 (127.5 cut), anything from 1.0 up
// gives 255, and negatives give 0.
int32_t colourByte(float c) {
    if (!(c > 0.0f)) return 0; // NaN counts as 0
    if (c > 1.0f) c = 1.0f;
    return static_cast<int32_t>(c * 255.0f);
}

// The preference key of a scene variable: "var/<file>/<name>".
std::string varKey(VMInterface* vm, const std::string& name) {
    // Uses the "file" information that CProgram::load sets. For data\tunnel.zelt and the name
    // speed, the key is var/tunnel/speed.
    const CProgram* p = static_cast<const CProgram*>(vm->scene);
    const char* file = p ? p->info.get("file") : nullptr;
    return std::string("var/") + (file ? file : "null") + "/" + name;
}

void n_sin(VMInterface* vm) { pushF(vm, std::sin(popF(vm))); }
void n_cos(VMInterface* vm) { pushF(vm, std::cos(popF(vm))); }
void n_tan(VMInterface* vm) { pushF(vm, std::tan(popF(vm))); }
void n_asin(VMInterface* vm) { pushF(vm, std::asin(popF(vm))); }
void n_acos(VMInterface* vm) { pushF(vm, std::acos(popF(vm))); }
void n_atan(VMInterface* vm) { pushF(vm, std::atan(popF(vm))); }
// The same functions over words, for the pre-decoded form. Giving the
// result's bits rounds it to a float here, as the native's push does: the
// 32-bit x87 build would otherwise carry the library's excess precision on.
int32_t w_sin(int32_t x) { return asWord(std::sin(asFloat(x))); }
int32_t w_cos(int32_t x) { return asWord(std::cos(asFloat(x))); }
int32_t w_tan(int32_t x) { return asWord(std::tan(asFloat(x))); }
int32_t w_asin(int32_t x) { return asWord(std::asin(asFloat(x))); }
int32_t w_acos(int32_t x) { return asWord(std::acos(asFloat(x))); }
int32_t w_atan(int32_t x) { return asWord(std::atan(asFloat(x))); }
// engineFloatFunction finds an entry by the native's pointer, so only these six natives get a word
// form.
const struct {
    NativeFn native;
    FloatWordFn fn;
} kFloatFunctions[] = {{n_sin, w_sin},   {n_cos, w_cos},   {n_tan, w_tan},
                       {n_asin, w_asin}, {n_acos, w_acos}, {n_atan, w_atan}};
void n_atan2(VMInterface* vm) {
    // x is popped first because it was pushed last, so script code writes atan2(y, x).
    float x = popF(vm), y = popF(vm);
    pushF(vm, std::atan2(y, x));
}
void n_mag(VMInterface* vm) {
    float b = popF(vm), a = popF(vm);
    // Summing in double avoids overflow: with a = b = 1e20 the float squares would be infinite,
    // while the double sum is 2e40 and the result is about 1.414e20.
    pushF(vm, static_cast<float>(std::sqrt(static_cast<double>(a) * a + static_cast<double>(b) * b)));
}
void n_rgb(VMInterface* vm) {
    float b = popF(vm), g = popF(vm), r = popF(vm);
    // Red takes the lowest byte and alpha the top: rgb(1, 0.5, 0) packs to 0xFF007FFF, which is
    // pushed as a negative int.
    uint32_t c = static_cast<uint32_t>(colourByte(r)) | static_cast<uint32_t>(colourByte(g)) << 8 |
                 static_cast<uint32_t>(colourByte(b)) << 16 | 255u << 24;
    pushI(vm, static_cast<int32_t>(c));
}
void n_rgba(VMInterface* vm) {
    float a = popF(vm), b = popF(vm), g = popF(vm), r = popF(vm);
    uint32_t c = static_cast<uint32_t>(colourByte(r)) | static_cast<uint32_t>(colourByte(g)) << 8 |
                 static_cast<uint32_t>(colourByte(b)) << 16 | static_cast<uint32_t>(colourByte(a)) << 24;
    pushI(vm, static_cast<int32_t>(c));
}
// General format with 10 significant digits, as gcvt writes it.
void n_ftos(VMInterface* vm) {
    // The arguments are (destination, value), so the value is popped first; writeVMString puts at
    // most 255 characters plus the 0 word at dest.
    float v = popF(vm);
    int32_t dest = popI(vm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", static_cast<double>(v));
    writeVMString(vm, dest, buf);
}
void n_stof(VMInterface* vm) {
    std::string s = readVMString(vm, popI(vm));
    pushF(vm, static_cast<float>(std::atof(s.c_str())));
}
void n_stoi(VMInterface* vm) {
    std::string s = readVMString(vm, popI(vm));
    // Out-of-range values are clamped to the 32-bit range: "5000000000" pushes INT32_MAX, and text
    // without digits pushes 0.
    long v = std::strtol(s.c_str(), nullptr, 10);
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    pushI(vm, static_cast<int32_t>(v));
}
void n_saw(VMInterface* vm) {
    float x = popF(vm);
    // f lies in [0,1), giving a triangle wave of period 1: x = 1.25 gives 0.5, x = -0.25 gives f =
    // 0.75 and then 0.5, and x = 0.5 gives 1.
    float f = x - std::floor(x);
    pushF(vm, f < 0.5f ? 2.0f * f : 2.0f - 2.0f * f);
}
void n_intg(VMInterface* vm) { pushI(vm, truncToInt(popF(vm))); }
void n_frac(VMInterface* vm) {
    float x = popF(vm);
    // Keeps the sign of x, so frac(-2.75) is -0.75, unlike saw's floor-based fraction.
    pushF(vm, x - std::trunc(x));
}
void n_abs(VMInterface* vm) { pushF(vm, std::fabs(popF(vm))); }
void n_sqr(VMInterface* vm) {
    float x = popF(vm);
    pushF(vm, x * x);
}
void n_sqrt(VMInterface* vm) { pushF(vm, std::sqrt(popF(vm))); }
void n_pow(VMInterface* vm) {
    float b = popF(vm), a = popF(vm);
    pushF(vm, std::pow(a, b));
}
void n_exp(VMInterface* vm) { pushF(vm, std::exp(popF(vm))); }
void n_log(VMInterface* vm) { pushF(vm, std::log(popF(vm))); }
void n_log10(VMInterface* vm) { pushF(vm, std::log10(popF(vm))); }
void n_sign(VMInterface* vm) {
    float x = popF(vm);
    // NaN fails both tests and yields -1.
    pushF(vm, x > 0.0f ? 1.0f : x == 0.0f ? 0.0f : -1.0f);
}
void n_min(VMInterface* vm) {
    float b = popF(vm), a = popF(vm);
    // When either argument is NaN, the comparison fails and b is returned; max below returns a in
    // that case.
    pushF(vm, !(b > a) ? b : a);
}
void n_max(VMInterface* vm) {
    float b = popF(vm), a = popF(vm);
    pushF(vm, b > a ? b : a);
}
void n_pi(VMInterface* vm) { pushF(vm, asFloat(0x40490FD8)); }
// rand() taken to 15 bits, 0..32767 on every C library, times about 1/32767.
void n_rand(VMInterface* vm) { pushF(vm, static_cast<float>(std::rand() & 0x7FFF) * asFloat(0x38000100)); }
void n_strncpy(VMInterface* vm) {
    // The arguments are (dst, src, n). At most n-1 characters are copied and a 0 word is always
    // written, so an n of 0 or less only clears dst[0].
    int32_t n = popI(vm), src = popI(vm), dst = popI(vm);
    int64_t i = 0;
    for (; i < static_cast<int64_t>(n) - 1; ++i) {
        int32_t c = word(vm, int64_t(src) + i);
        if (c == 0) break;
        word(vm, int64_t(dst) + i) = c;
    }
    word(vm, int64_t(dst) + i) = 0;
}
// n is the destination's capacity in words.
void catInto(VMInterface* vm, int32_t dst, int32_t src, int64_t n) {
    // The scan uses up capacity as it passes existing text. For example, capacity 8 with dst "abc"
    // and src "defgh" gives end 3, n 5, and four appended characters, making "abcdefg".
    int64_t end = 0;
    while (n > 0 && word(vm, int64_t(dst) + end) != 0) {
        ++end;
        --n;
    }
    int64_t i = 0;
    for (; i < n - 1; ++i) {
        int32_t c = word(vm, int64_t(src) + i);
        if (c == 0) break;
        word(vm, int64_t(dst) + end + i) = c;
    }
    word(vm, int64_t(dst) + end + i) = 0;
}
void n_strncat(VMInterface* vm) {
    int32_t n = popI(vm), src = popI(vm), dst = popI(vm);
    catInto(vm, dst, src, n);
}
void n_strcpy(VMInterface* vm) {
    int32_t src = popI(vm), dst = popI(vm);
    int64_t i = 0;
    // Copies at most 255 characters before the 0 word, so dst needs 256 words.
    for (; i < 255; ++i) {
        int32_t c = word(vm, int64_t(src) + i);
        if (c == 0) break;
        word(vm, int64_t(dst) + i) = c;
    }
    word(vm, int64_t(dst) + i) = 0;
}
void n_strcat(VMInterface* vm) {
    int32_t src = popI(vm), dst = popI(vm);
    catInto(vm, dst, src, 256);
}
// Position by position, at most 256; a non-empty prefix compares equal.
void n_strcmp(VMInterface* vm) {
    int32_t b = popI(vm), a = popI(vm);
    // The loop stops at the first 0 word, so this check decides the case where only one text is
    // empty: "" against "a" gives -1.
    int32_t a0 = word(vm, a), b0 = word(vm, b);
    int32_t result = (a0 == 0 && b0 != 0) ? -1 : (b0 == 0 && a0 != 0) ? 1 : 0;
    for (int64_t i = 0; i < 256; ++i) {
        int32_t wa = word(vm, int64_t(a) + i), wb = word(vm, int64_t(b) + i);
        if (wa == 0 || wb == 0) break;
        if (wa < wb) {
            result = -1;
            break;
        }
        if (wa > wb) {
            result = 1;
            break;
        }
    }
    pushI(vm, result);
}
void n_print(VMInterface* vm) {
    std::string s = readVMString(vm, popI(vm));
    logInfo(SRCPOS, "USERSCENE OUTPUT", s.c_str());
}
// The program's preferences (CProgram::settings). Without them (zeltc, tests)
// a scene reads 0.0 and its writes are dropped: the same as a fresh
// preferences file that keeps nothing.
CSettings* programSettings(VMInterface* vm) {
    const CProgram* p = static_cast<const CProgram*>(vm->scene);
    return p ? p->settings : nullptr;
}
void n_getsetting(VMInterface* vm) {
    std::string name = readVMString(vm, popI(vm));
    CSettings* settings = programSettings(vm);
    pushF(vm, settings ? settings->getFloat(varKey(vm, name).c_str(), 0.0f) : 0.0f);
}
void n_setsetting(VMInterface* vm) {
    std::string name = readVMString(vm, popI(vm));
    // The arguments are (value, name), with the name's address on top.
    float value = popF(vm);
    if (CSettings* settings = programSettings(vm)) settings->setFloat(varKey(vm, name).c_str(), value);
}
void n_script(VMInterface* vm) {
    std::string command = readVMString(vm, popI(vm));
    int32_t out = popI(vm);
    std::string result = g_scriptRunner ? g_scriptRunner(command.c_str()) : std::string();
    writeVMString(vm, out, result);
}

struct NativeEntry {
    const char* name;
    NativeFn fn;
};
// A native's position here is its index in scene code, so the order must follow the
// native-declaration file.
const NativeEntry kNatives[ENGINE_NATIVE_COUNT] = {
    {"sin", n_sin},
    {"cos", n_cos},
    {"tan", n_tan},
    {"asin", n_asin},
    {"acos", n_acos},
    {"atan", n_atan},
    {"atan2", n_atan2},
    {"mag", n_mag},
    {"rgb", n_rgb},
    {"rgba", n_rgba},
    {"ftos", n_ftos},
    {"stof", n_stof},
    {"stoi", n_stoi},
    {"saw", n_saw},
    {"intg", n_intg},
    {"frac", n_frac},
    {"abs", n_abs},
    {"sqr", n_sqr},
    {"sqrt", n_sqrt},
    {"pow", n_pow},
    {"exp", n_exp},
    {"log", n_log},
    {"log10", n_log10},
    {"sign", n_sign},
    {"min", n_min},
    {"max", n_max},
    {"pi", n_pi},
    {"rand", n_rand},
    {"strncpy", n_strncpy},
    {"strncat", n_strncat},
    {"strcpy", n_strcpy},
    {"strcat", n_strcat},
    {"strcmp", n_strcmp},
    {"print", n_print},
    {"getsetting", n_getsetting},
    {"setsetting", n_setsetting},
    {"script", n_script},
};

} // namespace

FloatWordFn engineFloatFunction(NativeFn native) {
    for (const auto& e : kFloatFunctions)
        if (e.native == native) return e.fn;
    return nullptr;
}

// Appends rather than replacing, so the engine natives land after whatever the table already
// holds.
void registerEngineNatives(std::vector<NativeFn>& table) {
    for (const NativeEntry& e : kNatives)
        table.push_back(e.fn);
}

const char* engineNativeName(int index) {
    return index >= 0 && index < ENGINE_NATIVE_COUNT ? kNatives[index].name : nullptr;
}

void setScriptLineRunner(ScriptLineRunner runner) { g_scriptRunner = runner; }
ScriptLineRunner scriptLineRunner() { return g_scriptRunner; }

std::string readVMString(VMInterface* vm, int32_t address) {
    std::string s;
    // At most 255 words are read, keeping each word's low byte, so the word 0x141 reads as 'A'.
    for (int64_t i = 0; i < 255; ++i) {
        int32_t c = word(vm, int64_t(address) + i);
        if (c == 0) break;
        s += static_cast<char>(c & 0xFF);
    }
    return s;
}

void writeVMString(VMInterface* vm, int32_t address, const std::string& text) {
    // Bytes above 127 pass through int8_t and are stored as negative words; readVMString's
    // low-byte mask turns them back into the same bytes.
    size_t n = text.size() < 255 ? text.size() : 255;
    for (size_t i = 0; i < n; ++i)
        word(vm, int64_t(address) + static_cast<int64_t>(i)) = static_cast<int8_t>(text[i]);
    word(vm, int64_t(address) + static_cast<int64_t>(n)) = 0;
}
