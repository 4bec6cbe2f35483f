/*
 * Turns the host's argument list into a VisHostOptions value, checking each option's value as it
 * goes and reporting the first problem through error. Scalar options overwrite any earlier value,
 * while --keys, --type, --grab and --stats append, so repeated flags accumulate. Timed entries go
 * through splitTimed, which reads the moment either as seconds (parseSeconds) or as a Render-call
 * count written Nf (parseFrames); key names go through virtualKeyCode. Once every argument is
 * read, each timed list is checked to use one kind of moment and then stable-sorted by it, so
 * callers can walk it in order.
 */
#include "tools/vis-host/VisHostOptions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

const char kVisHostUsage[] =
    "usage: vis-host [--plugin PATH] [--wav FILE] [--seconds S] [--frames N] [--keys T:KEY,...]\n"
    "                [--type T:TEXT]... [--grab T:FILE.bmp,...] [--title \"Artist - Title\"]\n"
    "                [--stats T,...] [--answer-boxes S] [--restart PREFS]\n"
    "  --plugin PATH  the visualization plug-in (default: vis_Zelt.dll of the installation tree)\n"
    "  --wav FILE     the music (default: the installation's data\\music\\demo.wav, else silence)\n"
    "  --seconds S    end the visualization S seconds after playback starts\n"
    "                 (default: when the music ends; with silence, when the plug-in ends)\n"
    "  --frames N     end the visualization after N Render calls (--seconds, when given, still ends it)\n"
    "  --keys T:KEY   press and release KEY in the visualization's window at T seconds, or after\n"
    "                 N Render calls when T is written Nf (one list is all seconds or all frames)\n"
    "                 (VK_F1..VK_F24, VK_RETURN, VK_ESCAPE, VK_SPACE, VK_UP..., a letter or a digit)\n"
    "  --type T:TEXT  type TEXT (one character message per byte) into the visualization's window\n"
    "                 at T seconds; may be given more than once, the text may hold commas\n"
    "  --grab T:FILE  save the visualization's window as a BMP file at T seconds (or Nf)\n"
    "  --title TEXT   the track in the main window's caption\n"
    "  --stats T,...  print the process's memory and handle counts at T seconds\n"
    "  --answer-boxes S  answer every message box of the process after S seconds as a user\n"
    "                 would: print its caption and text, press its default button\n"
    "                 (without it a box waits for a person)\n"
    "  --restart PREFS  once the visualization has ended, keep data\\log.txt as\n"
    "                 data\\log-1.txt, copy PREFS over data\\prefs.txt and start it again\n";

namespace {

// Pairs a VK_ name as written on the command line with the code virtualKeyCode returns for it.
struct NamedKey {
    const char* name;
    int code;
};

// Matched by exact, case-sensitive comparison; function keys and numpad digits are computed in
// virtualKeyCode instead of being listed.
const NamedKey kKeys[] = {
    {"VK_BACK", 0x08},    {"VK_TAB", 0x09},      {"VK_RETURN", 0x0D},  {"VK_SHIFT", 0x10},
    {"VK_CONTROL", 0x11}, {"VK_MENU", 0x12},     {"VK_PAUSE", 0x13},   {"VK_ESCAPE", 0x1B},
    {"VK_SPACE", 0x20},   {"VK_PRIOR", 0x21},    {"VK_NEXT", 0x22},    {"VK_END", 0x23},
    {"VK_HOME", 0x24},    {"VK_LEFT", 0x25},     {"VK_UP", 0x26},      {"VK_RIGHT", 0x27},
    {"VK_DOWN", 0x28},    {"VK_INSERT", 0x2D},   {"VK_DELETE", 0x2E},  {"VK_MULTIPLY", 0x6A},
    {"VK_ADD", 0x6B},     {"VK_SUBTRACT", 0x6D}, {"VK_DECIMAL", 0x6E}, {"VK_DIVIDE", 0x6F},
};

// A number of seconds: decimal, not negative, finite.
bool parseSeconds(const std::string& text, double& value) {
    // The first character must be a digit or a point, which rejects a sign, leading blanks and
    // words such as inf or nan that strtod would accept; "" and "-1" fail here.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) return false;
    char* end = nullptr;
    // strtod must consume the whole string: "2.5s" stops at 's', so end does not point at the
    // terminator and the result is false. value is written even when false is returned.
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(value) && value >= 0;
}

// Splits at every comma with no trimming: "1,,2" gives three items with an empty middle one, and
// "" gives one empty item, so callers see empty entries and reject them.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

// "T:REST" into its two halves.
// A count of Render calls written "Nf": digits, then f.
bool parseFrames(const std::string& text, long& value) {
    // A length of 2 to 10 allows at most nine digits before the f, so the count stays below
    // 1,000,000,000 and fits a long; "f" alone and "12" without the suffix fail.
    if (text.size() < 2 || text.size() > 10 || text.back() != 'f') return false;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    // Only digits reach here, so strtol needs no end check; leading zeros are accepted, "007f"
    // giving 7.
    value = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

// "MOMENT:REST", the moment in seconds or (Nf) in Render calls (frame >= 0).
bool splitTimed(const std::string& item, double& at, long& frame, std::string& rest) {
    // Only the first colon splits, so the rest may hold colons: "3:a:b" gives moment "3" and rest
    // "a:b".
    const size_t colon = item.find(':');
    if (colon == std::string::npos) return false;
    rest = item.substr(colon + 1);
    const std::string moment = item.substr(0, colon);
    // Both outputs are reset so the kind not used keeps its default: "5f:X" leaves at 0 with frame
    // 5, and "1.5:X" leaves frame -1 with at 1.5.
    frame = -1;
    at = 0;
    // The frame form is tried first; an entry with nothing after the colon fails even when its
    // moment is valid.
    return (parseFrames(moment, frame) || parseSeconds(moment, at)) && !rest.empty();
}

} // namespace

int virtualKeyCode(const std::string& name) {
    // A single character maps to its own character code, letters folded to upper case: "q" gives
    // 'Q', "7" gives '7', punctuation gives -1.
    if (name.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(name[0]);
        if (std::isdigit(c)) return c;
        if (std::isalpha(c)) return std::toupper(c);
        return -1;
    }
    for (const NamedKey& k : kKeys)
        if (name == k.name) return k.code;
    // Function keys are computed: one or two digits with no leading zero, 1 to 24, counted up from
    // 0x70, so VK_F12 gives 0x70 + 11 = 0x7B.
    if (name.size() >= 5 && name.compare(0, 4, "VK_F") == 0) {
        const std::string digits = name.substr(4);
        // The size >= 5 test above guarantees digits is not empty before digits[0] is read; VK_F0
        // and VK_F05 are refused here, and VK_F25 later by the range test.
        if (digits.size() > 2 || digits[0] == '0') return -1;
        for (char d : digits)
            if (!std::isdigit(static_cast<unsigned char>(d))) return -1;
        const int n = std::atoi(digits.c_str());
        if (n >= 1 && n <= 24) return 0x70 + n - 1;
        return -1;
    }
    // Exactly ten characters means VK_NUMPAD plus one digit: VK_NUMPAD7 gives 0x60 + 7 = 0x67.
    if (name.size() == 10 && name.compare(0, 9, "VK_NUMPAD") == 0 &&
        std::isdigit(static_cast<unsigned char>(name[9])))
        return 0x60 + (name[9] - '0');
    return -1;
}

bool parseVisHostOptions(const std::vector<std::string>& args, VisHostOptions& options, std::string& error) {
    // Resetting every field makes the defaults, such as seconds -1, hold for options not given,
    // and keeps anything from an earlier call from carrying over.
    options = VisHostOptions();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // --help takes no value and does not stop the loop, so a later bad argument still makes
        // the call fail.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        // Every option but --help takes exactly one value; anything else, including a stray
        // positional word, is an error.
        if (arg != "--plugin" && arg != "--wav" && arg != "--seconds" && arg != "--frames" &&
            arg != "--keys" && arg != "--grab" && arg != "--title" && arg != "--stats" && arg != "--type" &&
            arg != "--answer-boxes" && arg != "--restart") {
            error = "unknown argument: " + arg;
            return false;
        }
        if (i + 1 >= args.size()) {
            error = arg + " needs a value";
            return false;
        }
        // The value is consumed here, so the loop's increment moves on to the next option; a value
        // that looks like an option, as in --wav --title, is taken as the value.
        const std::string& value = args[++i];
        if (arg == "--plugin") {
            options.plugin = value;
        } else if (arg == "--wav") {
            options.wav = value;
        } else if (arg == "--title") {
            options.title = value;
        } else if (arg == "--restart") {
            options.restart = value;
        } else if (arg == "--answer-boxes") {
            if (!parseSeconds(value, options.answerBoxes)) {
                error = "--answer-boxes wants a number of seconds: " + value;
                return false;
            }
        } else if (arg == "--stats") {
            // Stats moments are seconds only, never Nf, and are kept in the order given; they are
            // not sorted below.
            for (const std::string& item : splitList(value)) {
                double at = 0;
                if (!parseSeconds(item, at)) {
                    error = "bad --stats entry (want SECONDS): " + item;
                    return false;
                }
                options.stats.push_back(at);
            }
        } else if (arg == "--type") {
            double at = 0;
            long frame = -1;
            std::string text;
            if (!splitTimed(value, at, frame, text)) {
                error = "bad --type entry (want SECONDS:TEXT or Nf:TEXT): " + value;
                return false;
            }
            // The whole value, commas included, is one entry; key 0 and the name "text" mark typed
            // text in the same list as key presses, so both share one ordering.
            options.keys.push_back({at, frame, 0, "text", text});
        } else if (arg == "--frames") {
            // The f is appended so the digit-only frame parser serves here too; --frames 0 parses
            // but fails the <= 0 test, and ten or more digits fail parseFrames.
            if (!parseFrames(value + "f", options.frames) || options.frames <= 0) {
                error = "--frames wants a positive number of Render calls: " + value;
                return false;
            }
        } else if (arg == "--seconds") {
            // Zero passes parseSeconds but is refused here, unlike for --answer-boxes and --stats.
            if (!parseSeconds(value, options.seconds) || options.seconds <= 0) {
                error = "--seconds wants a positive number of seconds: " + value;
                return false;
            }
        } else {
            // Only --keys and --grab reach this branch; both are comma-separated MOMENT:REST
            // lists, so a grab file name cannot hold a comma.
            for (const std::string& item : splitList(value)) {
                double at = 0;
                long frame = -1;
                std::string rest;
                const char* what = arg == "--keys" ? "KEY" : "FILE";
                if (!splitTimed(item, at, frame, rest)) {
                    error = "bad " + arg + " entry (want SECONDS:" + what + " or Nf:" + what + "): " + item;
                    return false;
                }
                if (arg == "--keys") {
                    const int code = virtualKeyCode(rest);
                    if (code < 0) {
                        error = "unknown key name: " + rest;
                        return false;
                    }
                    options.keys.push_back({at, frame, code, rest, ""});
                } else {
                    options.grabs.push_back({at, rest, frame});
                }
            }
        }
    }
    // Keys and typed texts in the order of their moments, which are all of one kind.
    auto oneKind = [&](const char* list, auto begin, auto end) {
        // An empty list never enters the loop, so begin is dereferenced only when an entry exists;
        // the first entry's kind is the one the others must match.
        for (auto it = begin; it != end; ++it)
            if ((it->frame >= 0) != (begin->frame >= 0)) {
                error = std::string(list) + " mix seconds and frames: give each list moments of one kind";
                return false;
            }
        return true;
    };
    // This check must come before sorting: the comparators read the kind from the left element
    // only, which orders consistently just when every element has the same kind.
    if (!oneKind("--keys and --type", options.keys.begin(), options.keys.end()) ||
        !oneKind("--grab", options.grabs.begin(), options.grabs.end()))
        return false;
    // A stable sort keeps command-line order among equal moments, so two entries at 2 seconds fire
    // in the order they were given.
    std::stable_sort(options.keys.begin(), options.keys.end(),
                     [](const VisKeyPress& a, const VisKeyPress& b) {
                         return a.frame >= 0 ? a.frame < b.frame : a.at < b.at;
                     });
    std::stable_sort(options.grabs.begin(), options.grabs.end(), [](const VisGrab& a, const VisGrab& b) {
        return a.frame >= 0 ? a.frame < b.frame : a.at < b.at;
    });
    return true;
}
