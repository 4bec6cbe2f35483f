#pragma once
// The engine's errors. Each carries its parts, what went wrong (the message)
// and what it concerns (the detail), and the finished text composed from them.
// They are thrown by value and caught by const reference; an outer catch point
// turns them into a fatal error or adds context and throws again. A caller
// that only reports an error catches the family's base, ZeltError, or
// std::exception, whose what() is the same text.
#include <exception>
#include <string>
#include <utility>

class ZeltError : public std::exception {
  public:
    // The finished text, as it is logged or printed.
    const char* text() const { return text_.c_str(); }
    const char* what() const noexcept override { return text_.c_str(); }
    // The parts the text was composed from; the detail is empty when there is none.
    const std::string& message() const { return message_; }
    const std::string& detail() const { return detail_; }

  protected:
    ZeltError() = default;
    ZeltError(std::string message, std::string detail, std::string text)
        : message_(std::move(message)), detail_(std::move(detail)), text_(std::move(text)) {}

  private:
    std::string message_, detail_, text_;
};

// The engine's general error: the message and its details joined by single
// blanks ("VM Illegal Memory Access"), a null part written as "null", the whole
// text cut at TEXT_MAX characters.
class ZeltException : public ZeltError {
  public:
    enum { TEXT_MAX = 1023 };

    explicit ZeltException(const char* message);
    ZeltException(const char* message, const char* detail);
    ZeltException(const char* message, const char* a, const char* b);
    ZeltException(const char* message, const char* file, int line);
    ZeltException(const char* message, int number);

  private:
    ZeltException(const std::string& message, const std::string& detail);
};

// The scene compiler's error: the parts, the place, and the text composed
// from them ("message detail (file col:line)\n" followed by the lexer context).
class ParseException : public ZeltError {
  public:
    ParseException(const char* message, const char* detail, const char* file, int column, int line,
                   const char* context);

    const std::string& context() const { return context_; }
    const std::string& file() const { return file_; }
    int line() const { return line_; }
    int column() const { return column_; }

  private:
    std::string context_, file_;
    int line_, column_;
};

// The consistency check: throws "Assert failed on  <unit> <line>".
// Uses the unit name `kUnit` of the file it is written in.
#define ZELT_ASSERT(cond)                                                                                    \
    do {                                                                                                     \
        if (!(cond)) throw ZeltException("Assert failed on ", kUnit, __LINE__);                              \
    } while (0)
