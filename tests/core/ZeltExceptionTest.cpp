/*
 * Checks how ZeltException and ParseException build their text from a message, up to two details
 * or a number, and a parse position. Both can be caught as ZeltError, with message, detail and
 * text available apart. Parts are joined by single spaces, a null part prints as "null", and the
 * text is cut at 1023 characters.
 */
#include "core/ZeltException.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ZeltException, ConstructorsComposeTheirText) {
    // A message that already ends in a space gets a second one from the join, as in the assertion
    // case.
    struct Case {
        ZeltException e;
        const char* text;
    } cases[] = {
        {ZeltException("VM"), "VM"},
        {ZeltException("VM", "Illegal Memory Access"), "VM Illegal Memory Access"},
        {ZeltException("Could not load", "a.png", "b"), "Could not load a.png b"},
        {ZeltException("Assert failed on ", "Settings", 149), "Assert failed on  Settings 149"},
        {ZeltException("Out of bounds removal", 7), "Out of bounds removal 7"},
        {ZeltException("Out of bounds removal", -1), "Out of bounds removal -1"},
        {ZeltException("m", static_cast<const char*>(nullptr)), "m null"},
        {ZeltException(nullptr, nullptr, nullptr), "null null null"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.e.text(), c.text);
}

TEST(ZeltException, LongTextsAreCutAt1023) {
    std::string big(5000, 'x');
    ZeltException e("m", big.c_str());
    // The cut keeps the first 1023 characters of the joined text, the "m " included.
    EXPECT_EQ(std::string(e.text()), ("m " + big).substr(0, 1023));
}

TEST(ZeltException, AssertionNamesUnitAndLine) {
    // ZELT_ASSERT takes the unit from the kUnit in scope and the line from where it stands.
    static const char kUnit[] = "usParse";
    int line = 0;
    try {
        // Taken one line early, so it names the ZELT_ASSERT line below.
        line = __LINE__ + 1;
        ZELT_ASSERT(1 + 1 == 3);
        FAIL();
    } catch (const ZeltException& e) {
        EXPECT_EQ(std::string(e.text()), "Assert failed on  usParse " + std::to_string(line));
    }
    EXPECT_NO_THROW(ZELT_ASSERT(true));
}

TEST(ParseException, ComposesMessageDetailPlaceAndContext) {
    ParseException e("Syntax Error - wanted ", "identifier", "scene.zelt", 12, 3, "int x = ;");
    EXPECT_STREQ(e.text(), "Syntax Error - wanted  identifier (scene.zelt 12:3)\nint x = ;");
    // The fourth argument, 12, is the column and the fifth, 3, is the line, and the text shows
    // them as column:line.
    EXPECT_EQ(e.line(), 3);
    EXPECT_EQ(e.column(), 12);
    EXPECT_EQ(e.file(), "scene.zelt");
}

TEST(ZeltError, BothKindsCarryMessageDetailAndText) {
    struct Case {
        const char* thrown;
        const char* message;
        const char* detail;
        const char* text;
    } cases[] = {
        {"plain", "VM", "", "VM"},
        {"detail", "VM", "Illegal Memory Access", "VM Illegal Memory Access"},
        {"two", "Could not load", "a.png b", "Could not load a.png b"},
        {"line", "Assert failed on ", "Settings 149", "Assert failed on  Settings 149"},
        {"number", "Out of bounds removal", "7", "Out of bounds removal 7"},
        {"parse", "Syntax Error - wanted ", "identifier",
         "Syntax Error - wanted  identifier (scene.zelt 12:3)\nint x = ;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thrown);
        try {
            std::string kind = c.thrown;
            if (kind == "plain") throw ZeltException("VM");
            if (kind == "detail") throw ZeltException("VM", "Illegal Memory Access");
            if (kind == "two") throw ZeltException("Could not load", "a.png", "b");
            if (kind == "line") throw ZeltException("Assert failed on ", "Settings", 149);
            if (kind == "number") throw ZeltException("Out of bounds removal", 7);
            throw ParseException("Syntax Error - wanted ", "identifier", "scene.zelt", 12, 3, "int x = ;");
        } catch (const ZeltError& e) {
            // Two details are joined into one detail string with a space, a number becomes its
            // decimal text, and a missing detail is empty.
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.detail(), c.detail);
            EXPECT_STREQ(e.text(), c.text);
        }
    }
}

} // namespace
