/*
 * Tests CLEX, the tokenizer that reads source from a string or a file, exposes the current token
 * through kind(), text() and the number getters, and moves on with next(). The helper tokens()
 * walks a whole stream and writes each token as kind:text. In the cases, keywords and identifiers
 * come out in lower case, two-character operators get kinds of their own and a single character
 * uses its character code. The other tests cover number values, errors thrown as ZeltException,
 * length limits on tokens, token names, error context, line and column counts, opening files and
 * the shared CSourceCache.
 */
#include "core/ZeltException.h"
#include "scene/lang/usLex.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string tokens(const std::string& src) {
    CLEX lex;
    lex.openText("t.zelt", src);
    std::string out;
    // guard caps the walk at 100 tokens, so a stream that never reaches TK_EOF ends the loop
    // instead of hanging.
    for (int guard = 0; guard < 100; ++guard) {
        out += std::to_string(lex.kind()) + ":" + lex.text();
        if (lex.kind() == TK_EOF) break;
        out += " ";
        lex.next();
    }
    return out;
}

// The kinds, as these cases show them: 0 is end of file, 256 an identifier, 257 a string, 258 an
// integer and 259 a float; two-character operators start at 260 and keywords at 513. "3.x" gives
// the float "3." and then x, while ".5" gives '.' and then the integer 5. The byte 0xE9 and
// control characters are skipped outside a string but kept inside one.
TEST(Lex, TokenStreams) {
    struct Case {
        const char* src;
        const char* tokens;
    } cases[] = {
        {"IF (X) {}", "513:if 40:( 256:x 41:) 123:{ 125:} 0:"},
        {"else for do while nativecall const",
         "514:else 515:for 516:do 517:while 518:nativecall 519:const 0:"},
        {"iff If_ _a9", "256:iff 256:if_ 256:_a9 0:"},
        {"3.25", "259:3.25 0:"},
        {"3", "258:3 0:"},
        {"3.x", "259:3. 256:x 0:"},
        {".5", "46:. 258:5 0:"},
        {"a<=b a==b a!=b a>=b",
         "256:a 264:<= 256:b 256:a 260:== 256:b 256:a 263:!= 256:b 256:a 265:>= 256:b 0:"},
        {"a=!b", "256:a 61:= 33:! 256:b 0:"},
        {"a--b a - -b ++", "256:a 262:-- 256:b 256:a 45:- 45:- 256:b 261:++ 0:"},
        {"x // note\ny", "256:x 256:y 0:"},
        {"x // ends in a comment", "256:x 0:"},
        {"a / b", "256:a 47:/ 256:b 0:"},
        {"a\xE9"
         "b",
         "256:a 256:b 0:"},
        {"\"caf\xE9\"", "257:caf\xE9 0:"},
        {"\"\"", "257: 0:"},
        {"[]{}:;,%&|*+<>", "91:[ 93:] 123:{ 125:} 58:: 59:; 44:, 37:% 38:& 124:| 42:* 43:+ 60:< 62:> 0:"},
        {"a\x01\x1f"
         "b\tc\r\nd",
         "256:a 256:b 256:c 256:d 0:"},
        {"", "0:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        EXPECT_EQ(tokens(c.src), c.tokens);
    }
}

// intValue also holds the integer part of a float token, so "3.25" gives 3 and "0.1" gives 0.
TEST(Lex, NumberValues) {
    struct Case {
        const char* src;
        uint32_t kind;
        int32_t intValue;
        float floatValue;
    } cases[] = {
        {"3.25", TK_FLOAT, 3, 3.25f},
        {"3", TK_INT, 3, 0.0f},
        {"3.", TK_FLOAT, 3, 3.0f},
        {"0.1", TK_FLOAT, 0, 0.1f},
        {"2147483647", TK_INT, 2147483647, 0.0f},
        {"1.000000000001", TK_FLOAT, 1, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        CLEX lex;
        lex.openText("t", c.src);
        EXPECT_EQ(lex.kind(), c.kind);
        EXPECT_EQ(lex.intValue(), c.intValue);
        if (c.kind == TK_FLOAT) {
            EXPECT_EQ(lex.floatValue(), c.floatValue);
        }
    }
}

// Up to five next() calls must raise a ZeltException. The error text ends in a blank, both for an
// unexpected character and for a string that is unclosed or broken by a line feed.
TEST(Lex, LexicalErrors) {
    struct Case {
        const char* src;
        const char* text;
    } cases[] = {
        {"a # b", "UnExpected Character "},
        {"$", "UnExpected Character "},
        {"x ? y", "UnExpected Character "},
        {"\"open", "Unexpected end of String "},
        {"\"two\nlines\"", "Unexpected end of String "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        try {
            CLEX lex;
            lex.openText("t", c.src);
            for (int i = 0; i < 5; ++i)
                lex.next();
            FAIL() << "no error";
        } catch (const ZeltException& e) {
            EXPECT_STREQ(e.text(), c.text);
        }
    }
}

// Strings and identifiers are cut to 255 characters. The integer is still read from all its
// digits, so the leading zeros give 42.
TEST(Lex, LongTokensAreCutButIntegersKeepEveryDigit) {
    CLEX lex;
    lex.openText("t", "\"" + std::string(300, 'q') + "\" " + std::string(300, 'z') +
                          " 00000000000000000000000000000000000000042");
    EXPECT_EQ(lex.kind(), TK_STRING);
    EXPECT_EQ(std::string(lex.text()), std::string(255, 'q'));
    lex.next();
    EXPECT_EQ(lex.kind(), TK_IDENT);
    EXPECT_EQ(std::string(lex.text()).size(), 255u);
    lex.next();
    EXPECT_EQ(lex.intValue(), 42);
}

// tokenName writes into the caller's buffer. Two-character operators such as TK_EQ and TK_GE, and
// an unknown kind such as 600, all give "[Unknown Symbol]".
TEST(Lex, TokenNames) {
    struct Case {
        uint32_t kind;
        const char* name;
    } cases[] = {
        {TK_EOF, "<End Of File>"},   {';', "[';' Character]"},    {TK_IDENT, "<Identifier>"},
        {TK_STRING, "<String>"},     {TK_INT, "<Integer>"},       {TK_FLOAT, "<Floating Point>"},
        {TK_EQ, "[Unknown Symbol]"}, {TK_GE, "[Unknown Symbol]"}, {TK_IF, "\"if\""},
        {TK_WHILE, "\"while\""},     {TK_CONST, "\"const\""},     {600, "[Unknown Symbol]"},
    };
    for (const Case& c : cases) {
        char buf[64];
        CLEX::tokenName(buf, sizeof buf, c.kind);
        EXPECT_STREQ(buf, c.name) << c.kind;
    }
}

// After two next() calls the current token is c, and context marks it with >>> and <<< between the
// tokens around it. With an 8-byte buffer only seven characters fit, followed by the terminator.
TEST(Lex, ContextQuotesFourTokensAroundTheFault) {
    CLEX lex;
    lex.openText("t", "a b c d e f g");
    lex.next();
    lex.next(); // the fault is at c, the third token
    char buf[1024];
    lex.context(buf, sizeof buf);
    EXPECT_STREQ(buf, "  a b >>>c<<< d e f g");

    char small[8];
    CLEX lex2;
    lex2.openText("t", "alpha beta gamma delta");
    lex2.context(small, sizeof small);
    EXPECT_STREQ(small, "    >>>"); // cut to the buffer
}

TEST(Lex, PositionsCountLinesAndColumns) {
    CLEX lex;
    lex.openText("t", "ab\n  cd");
    EXPECT_EQ(lex.line(), 2); // the look-ahead (the line feed) has been read
    EXPECT_EQ(lex.column(), 0);
    lex.next();
    EXPECT_EQ(std::string(lex.text()), "cd");
    EXPECT_EQ(lex.line(), 2);
    EXPECT_EQ(lex.column(), 4);
}

TEST(Lex, OpensFilesAndReadsCrLfAsOneLineFeed) {
    TempDir dir;
    FILE* f = std::fopen(dir.file("crlf.zelt").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("a\r\n\"s\"\r\nb", f);
    std::fclose(f);
    CLEX lex;
    lex.open(dir.file("crlf.zelt").c_str());
    EXPECT_STREQ(lex.fileName(), dir.file("crlf.zelt").c_str());
    lex.next();
    EXPECT_EQ(lex.kind(), TK_STRING);
    EXPECT_STREQ(lex.text(), "s");
    lex.next();
    EXPECT_EQ(lex.line(), 3);
    EXPECT_EQ(lex.column(), 1);

    try {
        CLEX missing;
        missing.open(dir.file("none.zelt").c_str());
        FAIL();
    } catch (const ZeltException& e) {
        EXPECT_EQ(std::string(e.text()), "Could not Open File " + dir.file("none.zelt"));
    }
}

// A cache reads each file once, as open reads it (CR LF as one line feed),
// keeps the text it read when the file changes, and throws for a missing
// file every time without remembering it.
TEST(Lex, SourceCacheReadsEachFileOnce) {
    TempDir dir;
    auto write = [&dir](const char* text) {
        FILE* f = std::fopen(dir.file("h.zelt").c_str(), "wb"); // binary: the CR stays a CR
        ASSERT_TRUE(f);
        std::fputs(text, f);
        std::fclose(f);
    };
    write("float a;\r\nfloat b;");
    CSourceCache cache;
    CLEX first, plain;
    // first reads through the cache and plain reads the file directly. Matching six tokens,
    // including line numbers, shows that the cached text lexes like the file itself.
    first.open(dir.file("h.zelt").c_str(), &cache);
    plain.open(dir.file("h.zelt").c_str());
    for (int i = 0; i < 6; ++i, first.next(), plain.next()) {
        EXPECT_EQ(first.kind(), plain.kind());
        EXPECT_STREQ(first.text(), plain.text());
        EXPECT_EQ(first.line(), plain.line());
    }
    write("int changed;");
    CLEX second;
    second.open(dir.file("h.zelt").c_str(), &cache);
    // The cache still returns the old text, "float", although the file now holds "int changed", so
    // filesRead stays 1.
    EXPECT_STREQ(second.text(), "float");
    EXPECT_EQ(cache.filesRead(), 1);
    EXPECT_EQ(cache.text(dir.file("h.zelt").c_str()), "float a;\nfloat b;");

    // A failed open is neither counted nor remembered, so both attempts throw and filesRead is
    // still 1 afterwards.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            CLEX missing;
            missing.open(dir.file("none.zelt").c_str(), &cache);
            FAIL();
        } catch (const ZeltException& e) {
            EXPECT_EQ(std::string(e.text()), "Could not Open File " + dir.file("none.zelt"));
        }
    }
    EXPECT_EQ(cache.filesRead(), 1);
}

} // namespace
