/*
 * Composes the texts of the engine's errors from their parts, writing a null part as "null". Every
 * ZeltException constructor funnels into the private two-string one, which joins message and
 * detail with one blank and cuts the result. ParseException builds its own text and does not cut
 * it.
 */
#include "core/ZeltException.h"

#include <string>

namespace {
// A part of the text; a null part is written as "null".
std::string part(const char* s) { return s ? s : "null"; }

// Longer texts are cut at TEXT_MAX characters.
std::string cut(std::string text) {
    // Longer texts keep only their first TEXT_MAX characters; shorter ones pass unchanged.
    if (text.size() > ZeltException::TEXT_MAX) text.resize(ZeltException::TEXT_MAX);
    return text;
}
} // namespace

// The message and detail parts are stored whole; only the joined text is cut.
ZeltException::ZeltException(const std::string& message, const std::string& detail)
    : ZeltError(message, detail, cut(message + " " + detail)) {}

ZeltException::ZeltException(const char* message) : ZeltError(part(message), "", cut(part(message))) {}

ZeltException::ZeltException(const char* message, const char* detail)
    : ZeltException(part(message), part(detail)) {}

ZeltException::ZeltException(const char* message, const char* a, const char* b)
    : ZeltException(part(message), part(a) + " " + part(b)) {}

// For example, ("Assert failed on ", "Network", 42) gives the detail "Network 42" and the text
// "Assert failed on  Network 42", with two blanks because the message already ends in one.
ZeltException::ZeltException(const char* message, const char* file, int line)
    : ZeltException(part(message), part(file) + " " + std::to_string(line)) {}

ZeltException::ZeltException(const char* message, int number)
    : ZeltException(part(message), std::to_string(number)) {}

// Only the message falls back to "null"; a null detail, file or context becomes empty instead.
ParseException::ParseException(const char* message, const char* detail, const char* file, int column,
                               int line, const char* context)
    : ZeltError(part(message), detail ? detail : "",
                part(message) + " " + (detail ? detail : "") + " (" + (file ? file : "") + " " +
                    std::to_string(column) + ":" + std::to_string(line) + ")\n" + (context ? context : "")),
      context_(context ? context : ""), file_(file ? file : ""), line_(line), column_(column) {}
