#include "core/ZeltException.h"

#include <cstdarg>
#include <cstdio>

namespace {
const char* orNull(const char* s) { return s ? s : "null"; }
} // namespace

void ZeltException::compose(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text_, sizeof text_, fmt, ap); // longer texts are cut at 1023 characters
    va_end(ap);
}

ZeltException::ZeltException(const char* message) { compose("%s", orNull(message)); }

ZeltException::ZeltException(const char* message, const char* detail) {
    compose("%s %s", orNull(message), orNull(detail));
}

ZeltException::ZeltException(const char* message, const char* a, const char* b) {
    compose("%s %s %s", orNull(message), orNull(a), orNull(b));
}

ZeltException::ZeltException(const char* message, const char* file, int line) {
    compose("%s %s %d", orNull(message), orNull(file), line);
}

ZeltException::ZeltException(const char* message, int number) {
    compose("%s %d", orNull(message), number);
}

ParseException::ParseException(const char* message, const char* detail, const char* file, int column,
                               int line, const char* context)
    : message_(orNull(message)), detail_(detail ? detail : ""), context_(context ? context : ""),
      file_(file ? file : ""), line_(line), column_(column) {
    text_ = message_ + " " + detail_ + " (" + file_ + " " + std::to_string(column_) + ":" +
            std::to_string(line_) + ")\n" + context_;
}
