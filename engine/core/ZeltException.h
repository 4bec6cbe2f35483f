#pragma once
// The exceptions that carry a finished error text out of deep engine code.
// They are thrown by value and caught by const reference; an outer catch point
// turns them into a fatal error or adds context and throws again.
#include <string>

class ZeltException {
  public:
    enum { TEXT_MAX = 1023 };

    explicit ZeltException(const char* message);
    ZeltException(const char* message, const char* detail);
    ZeltException(const char* message, const char* a, const char* b);
    ZeltException(const char* message, const char* file, int line);
    ZeltException(const char* message, int number);

    const char* text() const { return text_; }

  private:
    void compose(const char* fmt, ...);
    char text_[TEXT_MAX + 1];
};

// The scene compiler's exception: the parts of the error and the text composed
// from them ("message detail (file col:line)\n" followed by the lexer context).
class ParseException {
  public:
    ParseException(const char* message, const char* detail, const char* file, int column, int line,
                   const char* context);

    const std::string& message() const { return message_; }
    const std::string& detail() const { return detail_; }
    const std::string& context() const { return context_; }
    const std::string& file() const { return file_; }
    int line() const { return line_; }
    int column() const { return column_; }
    const char* text() const { return text_.c_str(); }

  private:
    std::string message_, detail_, context_, file_, text_;
    int line_, column_;
};

// The consistency check: throws "Assert failed on  <unit> <line>".
// Uses the unit name `kUnit` of the file it is written in.
#define ZELT_ASSERT(cond)                                                                          \
    do {                                                                                           \
        if (!(cond)) throw ZeltException("Assert failed on ", kUnit, __LINE__);                    \
    } while (0)
