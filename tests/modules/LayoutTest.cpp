/*
 * Checks that every module library agrees with what the engine expects of it. Index -1 of
 * getModule must give the interface version, indexes 0 onward must give complete descriptors in
 * the listed order, and anything past the list or below -1 must give 0. `headerDeclarations`
 * reduces a module's .zelt header to the same "type name;" text that the library's layout function
 * returns, so the two can be compared as strings. The last test pins down how `paramWord` counts
 * array parameters.
 */
#include "tests/modules/ModuleFixture.h"

#include <fstream>
#include <sstream>

namespace {

// The declarations of a header file as "type name;" texts, comments and the
// leading "native" dropped, white space collapsed.
std::string headerDeclarations(const std::string& type) {
    // If the file is missing, no lines are read, `word` stays empty, and the result is "no native
    // header: ", which fails the comparison.
    std::ifstream in(std::string(ZELT_MODULE_HEADERS) + "/" + type + ".zelt");
    std::string line, code;
    while (std::getline(in, line)) {
        // When there is no "//", `find` gives npos and `substr` keeps the whole line.
        const size_t comment = line.find("//");
        code += line.substr(0, comment) + " ";
    }
    std::stringstream words(code);
    std::string word, out, current;
    words >> word;
    if (word != "native") return "no native header: " + word;
    while (words >> word) {
        // A word starting with '[' is joined without a space. For example, "int", "name", "[32];"
        // become "int name[32];".
        current += (current.empty() || word[0] == '[' ? "" : " ") + word;
        if (!current.empty() && current.back() == ';') {
            out += current;
            current.clear();
        }
    }
    // Text left over without a closing ';' is still appended, so it shows up as a mismatch.
    return out + current;
}

struct LibraryTypes {
    const char* library;
    std::vector<const char*> types; // in getModule order
};

// Each type's position in its list is used as its getModule index.
const LibraryTypes libraries[] = {
    {"core", {"BACKGROUND", "SCOPE", "SPECTRUM"}},
    {"fx", {"FEEDBACK", "BLUR", "MIRROR", "COLORMAP"}},
    {"fade", {"CROSSFADE", "WIPE"}},
    {"geometry", {"TUNNEL", "FIELD"}},
    {"particles", {"PARTICLES"}},
    {"overlay", {"METER"}},
    {"warp", {"WARP"}},
};

TEST(ModuleLayout, EveryLibraryAnswersTheVersionAndListsItsTypesInOrder) {
    for (const LibraryTypes& l : libraries) {
        SCOPED_TRACE(l.library);
        ModuleLibrary lib(l.library);
        ASSERT_TRUE(lib.ok());
        EXPECT_EQ(lib.getModule(-1), ZELT_MODULE_INTERFACE);
        for (size_t i = 0; i < l.types.size(); ++i) {
            const auto* d = reinterpret_cast<const ModuleDescriptor*>(lib.getModule(static_cast<int32_t>(i)));
            ASSERT_NE(d, nullptr);
            EXPECT_STREQ(d->name, l.types[i]);
            EXPECT_NE(d->bind, nullptr);
            EXPECT_NE(d->start, nullptr);
            EXPECT_NE(d->kill, nullptr);
            EXPECT_NE(d->render, nullptr);
            EXPECT_NE(d->reset, nullptr);
        }
        // One past the last type and -2 must both give 0; the fixture's lookup loops rely on the 0
        // to stop.
        EXPECT_EQ(lib.getModule(static_cast<int32_t>(l.types.size())), 0);
        EXPECT_EQ(lib.getModule(-2), 0);
    }
}

// The header a scene compiles must put each parameter on the word the module reads.
TEST(ModuleLayout, HeadersDeclareTheParametersTheModulesRead) {
    for (const LibraryTypes& l : libraries) {
        ModuleLibrary lib(l.library);
        ASSERT_TRUE(lib.ok()) << l.library;
        for (size_t i = 0; i < l.types.size(); ++i) {
            SCOPED_TRACE(l.types[i]);
            const char* layout = lib.layout(static_cast<int32_t>(i));
            ASSERT_NE(layout, nullptr);
            EXPECT_EQ(headerDeclarations(l.types[i]), layout);
        }
    }
}

// "a" is word 0 and "b" is word 1. "name" starts at word 2 and takes 32 words, up to 33, so "c"
// falls on word 34.
TEST(ModuleLayout, ParameterWordsCountArraysWhole) {
    const struct {
        const char* name;
        int word;
    } cases[] = {{"a", 0}, {"b", 1}, {"name", 2}, {"c", 34}, {"missing", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paramWord("float a;int b;int name[32];float c;", c.name), c.word);
    }
}

} // namespace
