/*
 * Checks the script interpreter with table-driven cases, where each ScriptCase gives a line, the
 * value it should yield and the warnings it should log, and the fixture's expectCase runs it
 * against the fixture's script. The cases cover bracketed string constants with backslash escapes,
 * segments split by ';' whose last segment gives the value, variables, nested command calls and
 * their error texts, and the limits on names, arguments and nesting. Other tests register their
 * own commands to check evaluation order and shadowing, and also cover in-place trimming,
 * assertion failures and the engine-level wrapper.
 */
#include "script/Script.h"

#include "core/ZeltException.h"
#include "tests/script/ScriptFixture.h"

#include <cstring>

namespace {

// Warning texts; every one except kNothing is followed by a space and the offending text in
// brackets, as in kNoVar + " [a]".
const std::string kNull = "SCRIPT ERROR : NULL RETURNED";
const std::string kNotFound = "SCRIPT ERROR : COMMAND NOT FOUND";
const std::string kNoVar = "SCRIPT ERROR : VARIABLE NOT FOUND";
const std::string kNothing = "SCRIPT ERROR : NOTHING TO EXECUTE!";
const std::string kOpen = "SCRIPT ERROR : NON-TERMINATED STRING CONSTANT";

class ScriptTest : public ScriptFixture {};

// Inside brackets a backslash takes the next character literally, except that \n and \r become
// newline and carriage return, and balanced inner brackets stay in the text. Whitespace outside
// the brackets is dropped but whitespace inside is kept. An unterminated constant yields "?" and
// quotes its text in brackets.
TEST_F(ScriptTest, Constants) {
    const ScriptCase cases[] = {
        {"[a]", "a", {}},
        {"[a\\]b]", "a]b", {}},
        {"[a\\nb]", "a\nb", {}},
        {"[a\\rb]", "a\rb", {}},
        {"[a[b]c]", "a[b]c", {}},
        {"[a\\\\b]", "a\\b", {}},
        {"[a\\[b]", "a[b", {}},
        {"[]", "", {}},
        {"  [ padded ]  ", " padded ", {}},
        {"[a", "?", {kOpen + " [[a]"}},
        {"[a[b]", "?", {kOpen + " [[a[b]]"}},
        {"[a\\", "?", {kOpen + " [[a\\]"}},
        {"[a]b", "a", {"SCRIPT ERROR : STUFF AFTER STRING CONSTANT [b]"}},
    };
    for (const ScriptCase& c : cases)
        expectCase(script, c);
}

// A bare word is looked up as a variable, case-insensitively, since "a" finds what set stored
// under "A". Digits alone are a variable name too, not a number. A trailing ';' leaves an empty
// last segment, so its value is "?".
TEST_F(ScriptTest, SequencesAndVariables) {
    const ScriptCase cases[] = {
        {"a", "?", {kNoVar + " [a]"}},
        {"", "?", {kNothing}},
        {" \t\r\n", "?", {kNothing}},
        {"set([a],[1]);", "?", {kNothing}},
        {";[x]", "x", {kNothing}},
        {"set([a],[1]);get([a])", "1", {}},
        {"set([a],[1]);  \tget([a])  \r\n", "1", {}},
        {"set([A],[x]);a", "x", {}},
        {"5", "?", {kNoVar + " [5]"}},
        // A failing segment does not stop the ones after it.
        {"nosuch;[after]", "after", {kNoVar + " [nosuch]"}},
        // The ';' splits inside parentheses but not inside brackets.
        {"strcat([a;b],[c])", "a;bc", {}},
        {"strcat(a();b())",
         "?",
         {"SCRIPT ERROR : PARSING [a()]", "SCRIPT ERROR : STUFF AFTER END OF COMMAND [)]", kNotFound + " [b]",
          kNull + " [b()]"}},
        // A backslash protects the next character at any depth, so an escaped
        // ']' does not close the bracket that keeps the ';' from splitting.
        {"strcat([a\\];b])", "a];b", {}},
        {"strcat([a\\],b],[c])", "a],bc", {}},
    };
    for (const ScriptCase& c : cases)
        expectCase(script, c);
}

// Empty arguments between commas are skipped, but a whitespace-only argument evaluates to "?". A
// missing ')' still runs the command with the arguments parsed so far. A space before '(' becomes
// part of the name, so the lookup fails.
TEST_F(ScriptTest, Calls) {
    const ScriptCase cases[] = {
        {"strcat([a],strcat([b],[c]),[d])", "abcd", {}},
        {"strcat([a,b)],[c])", "a,b)c", {}},
        {"strcat([a],,[b])", "ab", {}},
        {"strcat()", "", {}},
        {"strcat( [a] , [b] )", "ab", {}},
        {"STRCAT([a])", "a", {}},
        {"strcat([a],[b]", "a", {"SCRIPT ERROR : PARSING [[b]]"}},
        {"strcat([a])x", "a", {"SCRIPT ERROR : STUFF AFTER END OF COMMAND [x]"}},
        // The command still runs after the stray text: the failure shows it did.
        {"getlock()x", "?", {"SCRIPT ERROR : STUFF AFTER END OF COMMAND [x]", kNull + " [getlock()]"}},
        // The failure writes the name as written and the evaluated arguments.
        {"SETLOCK([1])", "?", {kNull + " [SETLOCK(1)]"}},
        {"nosuch([1],x)", "?", {kNoVar + " [x]", kNotFound + " [nosuch]", kNull + " [nosuch(1,?)]"}},
        {"strcat ([x])", "?", {kNotFound + " [strcat ]", kNull + " [strcat (x)]"}},
        {"strcat([a], ,[b])", "a?b", {kNothing}},
    };
    for (const ScriptCase& c : cases)
        expectCase(script, c);
}

// Points at the running test's local vector; only recordArgs reads it, and it is set before that
// command is registered.
std::vector<std::string>* g_order;

// Joins argv[1] onwards with '+' up to the first null entry, records the result and returns it as
// new text. For example, rec(rec([1]),rec([2])) records "1", "2" and then "1+2".
char* recordArgs(CScript&, char** argv) {
    std::string s;
    for (int i = 1; argv[i]; ++i)
        s += (i > 1 ? "+" : "") + std::string(argv[i]);
    g_order->push_back(s);
    return CScript::newText(s);
}

TEST_F(ScriptTest, EvaluatesDepthFirstLeftToRight) {
    std::vector<std::string> order;
    g_order = &order;
    script.addCommand("rec", recordArgs);
    EXPECT_EQ(script.run("rec(rec([1]),rec([2]));rec([3])"), "3");
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "1+2", "3"}));
}

char* shadow(CScript&, char**) { return CScript::newText("shadow"); }

TEST_F(ScriptTest, LaterRegistrationShadowsEarlier) {
    // Registering a name that already exists hides the earlier command instead of failing.
    script.addCommand("strcat", shadow);
    EXPECT_EQ(script.run("strcat([a])"), "shadow");
}

TEST_F(ScriptTest, NameLimits) {
    std::string longName(70, 'x');
    script.addCommand(longName.c_str(), shadow); // kept as its first 63 characters
    EXPECT_EQ(runLine(script, std::string(63, 'x') + "()").value, "shadow");
    // A 70-character call does not match the truncated 63-character name, so it gives a not-found
    // warning and then a null-return warning.
    Outcome tooLong = runLine(script, longName + "()");
    EXPECT_EQ(tooLong.value, "?");
    ASSERT_EQ(tooLong.warnings.size(), 2u);
    EXPECT_EQ(tooLong.warnings[0].rfind(kNotFound, 0), 0u);
}

TEST_F(ScriptTest, ArgumentLimit) {
    std::string call = "strcat(";
    // Sixty-three arguments are accepted. A 64th one refuses the call with a single warning and no
    // null-return warning.
    for (int i = 0; i < 63; ++i)
        call += i ? ",[a]" : "[a]";
    EXPECT_EQ(runLine(script, call + ")").value, std::string(63, 'a'));
    Outcome refused = runLine(script, call + ",[a])");
    EXPECT_EQ(refused.value, "?");
    EXPECT_EQ(refused.warnings, (std::vector<std::string>{"SCRIPT ERROR : TOO MANY ARGUMENTS [strcat]"}));
}

TEST_F(ScriptTest, NestingIsLimited) {
    std::string line;
    // 150 nested calls pass the depth limit, and only one TOO DEEP warning is logged, not one per
    // level.
    for (int i = 0; i < 150; ++i)
        line += "strcat(";
    line += "[x]";
    for (int i = 0; i < 150; ++i)
        line += ")";
    Outcome deep = runLine(script, line);
    EXPECT_EQ(deep.value, "?");
    ASSERT_EQ(deep.warnings.size(), 1u);
    EXPECT_EQ(deep.warnings[0].rfind("SCRIPT ERROR : TOO DEEP", 0), 0u);
    // Endless self-evaluation through a variable ends too.
    Outcome loop = runLine(script, "set([f],[if([1],get([f]))]);if([1],get([f]))");
    EXPECT_EQ(loop.value, "?");
    // The limit is per nesting, not per line: a fresh line evaluates again.
    EXPECT_EQ(script.run("strcat([ok])"), "ok");
}

TEST_F(ScriptTest, TrimsItsTextInPlace) {
    char text[] = "  [a]  \t\r\n";
    // The returned text is owned by the caller and released with freeText. Trailing whitespace is
    // cut by writing into the caller's buffer, and leading whitespace stays.
    char* value = script.evaluate(text);
    EXPECT_STREQ(value, "a");
    EXPECT_STREQ(text, "  [a]");
    CScript::freeText(value);
}

TEST_F(ScriptTest, ProgrammingErrorsRaiseAssertions) {
    // Both a null text and a command registered with a null function raise ZeltException through
    // the assertion path.
    EXPECT_THROW(script.evaluate(nullptr), ZeltException);
    script.addCommand("nofn", nullptr);
    try {
        script.run("nofn()");
        FAIL() << "no assertion";
    } catch (const ZeltException& e) {
        EXPECT_EQ(std::string(e.text()).rfind("Assert failed on ", 0), 0u) << e.text();
    }
}

// runEngineScript returns "?" for null text, for an assertion raised inside, and when the engine
// has no script, so callers never see the exception.
TEST_F(ScriptTest, EngineScriptIsQuestionMarkWithoutAnInterpreter) {
    EXPECT_EQ(runEngineScript("strcat([a],[b])"), "ab");
    EXPECT_EQ(runEngineScript(nullptr), "?");
    script.addCommand("nofn", nullptr); // an assertion failure inside
    EXPECT_EQ(runEngineScript("nofn()"), "?");
    engine().script = nullptr;
    EXPECT_EQ(runEngineScript("strcat([a],[b])"), "?");
}

} // namespace
