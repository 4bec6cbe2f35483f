#pragma once
// CLEX: turns one scene-language source into tokens. One lexer serves one
// open file; it also remembers the texts of the last eight tokens, which a
// compile error quotes around the fault.
#include <cstdint>
#include <string>
#include <unordered_map>

enum TokenKind : uint32_t {
    TK_EOF = 0,
    // 1..255: a one-character symbol, its character code
    TK_IDENT = 256,
    TK_STRING = 257,
    TK_INT = 258,
    TK_FLOAT = 259,
    TK_EQ = 260,
    TK_INC = 261,
    TK_DEC = 262,
    TK_NE = 263,
    TK_LE = 264,
    TK_GE = 265,
    TK_IF = 513,
    TK_ELSE = 514,
    TK_FOR = 515,
    TK_DO = 516,
    TK_WHILE = 517,
    TK_NATIVECALL = 518,
    TK_CONST = 519,
};

// Source files read once: while it lives, every scene compiled with it reads
// the native declarations and each module's header from memory after the
// first time (start-up compiles them once per scene, and per module instance,
// and a file read costs more than compiling it under Wine). Not for long
// lives: an edited file is not seen again.
class CSourceCache {
  public:
    // The file's text as CLEX::open reads it; a file that cannot be read
    // throws as CLEX::open does, every time.
    const std::string& text(const char* fileName);
    int filesRead() const { return filesRead_; }

  private:
    std::unordered_map<std::string, std::string> texts_;
    int filesRead_ = 0;
};

class CLEX {
  public:
    enum { TEXT_MAX = 255, HISTORY = 8 };

    CLEX();

    // Opens a file (engine path) and reads its first token. The whole file is
    // read at once, in binary, with every CR LF pair turned into one line feed
    // as a text-mode read gives it; so both builds see the same characters.
    void open(const char* fileName);
    // The same through a cache of source texts (none: from the file).
    void open(const char* fileName, CSourceCache* cache);
    // The same on a text in memory (tests, benchmarks, the fuzzer).
    void openText(const char* name, const std::string& text);
    void next();
    void close();

    static void tokenName(char* buf, size_t max, uint32_t kind);
    // Reads four more tokens and quotes the nine around the faulty one.
    void context(char* buf, size_t max);

    uint32_t kind() const { return kind_; }
    const char* text() const { return text_; }
    int32_t intValue() const { return intValue_; }
    float floatValue() const { return floatValue_; }
    int32_t line() const { return line_; }
    int32_t column() const { return column_; }
    const char* fileName() const { return fileName_; }
    // History slot 1..8, most recent first.
    const char* history(int slot) const { return history_[(head_ + slot - 1) % HISTORY]; }

  private:
    void start();
    void advance();
    void take();
    void append();
    void identifier();

    int32_t length_;
    int8_t cur_;
    std::string source_; // the file's characters
    size_t pos_;
    char fileName_[TEXT_MAX + 1];
    char text_[TEXT_MAX + 1];
    char history_[HISTORY][TEXT_MAX + 1]; // a ring; head_ is slot 1
    int head_;
    uint32_t kind_;
    int32_t intValue_;
    float floatValue_;
    int32_t line_;
    int32_t column_;
};
