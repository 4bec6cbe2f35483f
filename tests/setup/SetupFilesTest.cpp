// The installer's file rules: shipped files replace only what is still as
// shipped; the user's files and edits survive installs, upgrades and removal.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/TempDir.h"
#include "tools/setup-files/SetupFiles.h"

using namespace setupfiles;

namespace {

using Files = std::map<std::string, std::string>; // relative name -> content

// Each name goes through u8path so it is read as UTF-8; parent folders are made as needed, and an
// empty content leaves an empty file.
void writeFiles(const fs::path& root, const Files& files) {
    for (const auto& f : files) {
        fs::path p = root / fs::u8path(f.first);
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << f.second;
    }
}

// Every file under root with its content.
Files readFiles(const fs::path& root) {
    Files files;
    // A missing root gives an empty map instead of letting the iterator throw, as happens after a
    // full uninstall.
    if (!fs::exists(root)) return files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // Keys are relative, use forward slashes and are UTF-8, the same form as the names in
        // Files and in the manifest.
        files[e.path().lexically_relative(root).generic_u8string()] = text.str();
    }
    return files;
}

std::map<std::string, Action> actions(const Report& report) {
    std::map<std::string, Action> m;
    for (const auto& f : report.files)
        m[f.first == Action::Failed ? "FAILED " + f.second : f.second] = f.first;
    return m;
}

// One installation tree in a temporary folder of its own; the manifest sits inside the target, so
// installed() drops it.
struct Tree {
    // First member because root and the paths after it are initialised from it in declaration
    // order.
    TempDir dir;
    fs::path root = fs::path(dir.path());
    fs::path target = root / "Zelt";
    fs::path manifest = root / "Zelt" / "shipped.txt";

    // Installs a shipped version from a fresh stage folder of its own.
    Report install(const Files& shipped, const std::string& stageName) {
        // A separate stage for each call keeps an earlier version's files out of this version's
        // shipped set.
        fs::path stage = root / stageName;
        writeFiles(stage, shipped);
        return installTree(stage, target, manifest);
    }
    Files installed() const {
        Files files = readFiles(target);
        files.erase("shipped.txt");
        return files;
    }
};

} // namespace

TEST(SetupFilesManifest, FormatsAndParsesBack) {
    // A zero hash and a name containing a space check that both come back unchanged.
    Manifest m = {{"data/native.zelt", 0x0123456789abcdefull}, {"data/predefine/tunnel scene.zelt", 0}};
    // Each entry is 16 lower-case hex digits, one space, the relative name and a newline.
    EXPECT_EQ(formatManifest(m), "0123456789abcdef data/native.zelt\n"
                                 "0000000000000000 data/predefine/tunnel scene.zelt\n");
    EXPECT_EQ(parseManifest(formatManifest(m)), m);
}

TEST(SetupFilesManifest, SkipsLinesThatAreNotEntries) {
    const struct {
        const char* line;
        bool kept;
    } cases[] = {
        {"00000000000000ff data/a.zelt", true},
        {"00000000000000ff data/a.zelt\r", true}, // CR LF written by a Windows editor
        {"00000000000000FF data/a.zelt", false},  // our own format writes lower case only
        {"0000000000000ff data/a.zelt", false},   // 15 digits
        {"00000000000000ff", false},
        {"00000000000000ff ", false},
        {"00000000000000ffxdata/a.zelt", false},
        {"000000000000000g data/a.zelt", false},
        {"00000000000000ff ../outside.txt", false}, // never outside the tree
        {"00000000000000ff data/../../outside.txt", false},
        {"00000000000000ff /etc/passwd", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each line is parsed as a manifest of its own, so a size of 1 or 0 tells whether it was
        // kept; a kept line must also carry the hash 0xff.
        Manifest m = parseManifest(std::string(c.line) + "\n");
        EXPECT_EQ(m.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(m.begin()->second, 0xffu);
        }
    }
}

TEST(SetupFilesHash, IsFnv1a64OverTheWholeFile) {
    // The empty input returns the starting value unchanged, and the two short inputs pin down the
    // order, XOR then multiply, for each byte.
    EXPECT_EQ(hashBytes(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(hashBytes("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(hashBytes("foobar"), 0x85944171f73967e8ull);
    TempDir dir;
    // The one 'y' at 150000 differs from the rest, so a result equal to hashBytes shows that every
    // chunk, not only the first, went into one running hash.
    std::string big(200000, 'x'); // more than one read buffer
    big[150000] = 'y';
    dir.write("big.bin", "");
    std::ofstream(fs::path(dir.file("big.bin")), std::ios::binary) << big;
    uint64_t h = 0;
    ASSERT_TRUE(hashFile(fs::path(dir.file("big.bin")), h));
    EXPECT_EQ(h, hashBytes(big));
    // A missing file returns false; h is not checked in that case.
    EXPECT_FALSE(hashFile(fs::path(dir.file("missing.bin")), h));
}

// Installing over what an earlier version left, after the user's changes.
TEST(SetupFilesInstall, ReplacesOnlyWhatIsStillAsShipped) {
    const struct {
        const char* name;
        Files previous;    // shipped by the earlier installation (none: a first install)
        Files userChanges; // then written by the user over the installation
        Files shipped;     // this version
        Files expected;    // the tree afterwards
        std::map<std::string, Action> actions;
    } cases[] = {
        {"first install",
         {},
         {},
         {{"data/native.zelt", "n1"}, {"data/empty.txt", ""}, {"dll/mod.dll", "m1"}},
         {{"data/native.zelt", "n1"}, {"data/empty.txt", ""}, {"dll/mod.dll", "m1"}},
         {{"data/native.zelt", Action::Installed},
          {"data/empty.txt", Action::Installed},
          {"dll/mod.dll", Action::Installed}}},
        {"upgrade of unchanged files",
         {{"data/predefine/a.zelt", "a1"}, {"data/shrinks.txt", "s1"}},
         {},
         {{"data/predefine/a.zelt", "a2"}, {"data/shrinks.txt", ""}},
         {{"data/predefine/a.zelt", "a2"}, {"data/shrinks.txt", ""}},
         {{"data/predefine/a.zelt", Action::Updated}, {"data/shrinks.txt", Action::Updated}}},
        {"an edited scene is never overwritten",
         {{"data/predefine/a.zelt", "a1"}},
         {{"data/predefine/a.zelt", "mine"}},
         {{"data/predefine/a.zelt", "a2"}},
         {{"data/predefine/a.zelt", "mine"}},
         {{"data/predefine/a.zelt", Action::KeptEdited}}},
        {"reinstall of the same version",
         {{"data/predefine/a.zelt", "a1"}},
         {},
         {{"data/predefine/a.zelt", "a1"}},
         {{"data/predefine/a.zelt", "a1"}},
         {{"data/predefine/a.zelt", Action::Same}}},
        {"user files and preferences are left alone",
         {{"data/native.zelt", "n1"}},
         {{"data/prefs.txt", "gl/width 800"}, {"data/log.txt", "log"}, {"data/predefine/own.zelt", "own"}},
         {{"data/native.zelt", "n2"}},
         {{"data/native.zelt", "n2"},
          {"data/prefs.txt", "gl/width 800"},
          {"data/log.txt", "log"},
          {"data/predefine/own.zelt", "own"}},
         {{"data/native.zelt", Action::Updated}}},
        {"a file the user put where a new shipped file goes is kept",
         {},
         {{"data/predefine/b.zelt", "users b"}},
         {{"data/predefine/b.zelt", "b1"}},
         {{"data/predefine/b.zelt", "users b"}},
         {{"data/predefine/b.zelt", Action::KeptEdited}}},
        {"a file no longer shipped goes when unchanged and stays when edited",
         {{"data/predefine/old.zelt", "o1"}, {"data/predefine/old2.zelt", "p1"}, {"data/gone/x.txt", "x"}},
         {{"data/predefine/old2.zelt", "edited"}},
         {{"data/native.zelt", "n1"}},
         {{"data/native.zelt", "n1"}, {"data/predefine/old2.zelt", "edited"}},
         {{"data/native.zelt", Action::Installed},
          {"data/predefine/old.zelt", Action::Removed},
          {"data/gone/x.txt", Action::Removed}}},
    };
    // A fresh Tree for each case keeps the cases' files apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        // An empty previous means a first install, with no earlier manifest.
        if (!c.previous.empty()) {
            ASSERT_TRUE(tree.install(c.previous, "stage1").ok());
        }
        // User changes go straight into the target after the earlier install, so the manifest
        // still records the earlier shipped content.
        writeFiles(tree.target, c.userChanges);
        Report report = tree.install(c.shipped, "stage2");
        EXPECT_TRUE(report.ok());
        // Only files the run acted on are listed: in the last case the edited, no-longer-shipped
        // old2.zelt has no entry, and neither do files the user added.
        EXPECT_EQ(actions(report), c.actions);
        EXPECT_EQ(tree.installed(), c.expected);
        EXPECT_FALSE(fs::exists(tree.target / "data" / "gone")); // emptied folders go
        // the manifest now records the shipped versions, edited or not
        Manifest m = readManifest(tree.manifest);
        // The entries are exactly the shipped set: files no longer shipped drop out, and a kept
        // edit still records the shipped hash, not the user's.
        ASSERT_EQ(m.size(), c.shipped.size());
        for (const auto& f : c.shipped)
            EXPECT_EQ(m[f.first], hashBytes(f.second)) << f.first;
    }
}

// An edit survives any number of upgrades, and an upgrade that ships the
// user's exact text makes the file ours again.
TEST(SetupFilesInstall, EditedFileSurvivesRepeatedUpgrades) {
    Tree tree;
    ASSERT_TRUE(tree.install({{"s.zelt", "v1"}}, "st1").ok());
    writeFiles(tree.target, {{"s.zelt", "edited"}});
    // With the edit in place, both v2 and v3 are kept off the file.
    ASSERT_TRUE(tree.install({{"s.zelt", "v2"}}, "st2").ok());
    ASSERT_TRUE(tree.install({{"s.zelt", "v3"}}, "st3").ok());
    EXPECT_EQ(tree.installed(), (Files{{"s.zelt", "edited"}}));
    // Shipping the user's exact text makes the manifest record that text's hash, so the file
    // counts as still shipped.
    EXPECT_TRUE(tree.install({{"s.zelt", "edited"}}, "st4").ok());
    // Its content now matches the manifest, so v5 replaces it.
    ASSERT_TRUE(tree.install({{"s.zelt", "v5"}}, "st5").ok());
    EXPECT_EQ(tree.installed(), (Files{{"s.zelt", "v5"}}));
}

TEST(SetupFilesUninstall, RemovesOnlyUnchangedShippedFiles) {
    Tree tree;
    ASSERT_TRUE(tree.install({{"data/native.zelt", "n"},
                              {"data/predefine/a.zelt", "a"},
                              {"data/predefine/b.zelt", "b"},
                              {"data/tex/font.png", "f"},
                              {"dll/mod.dll", "m"}},
                             "stage")
                    .ok());
    writeFiles(tree.target, {{"data/predefine/b.zelt", "edited b"},
                             {"data/predefine/mine.zelt", "mine"},
                             {"data/prefs.txt", "p"},
                             {"data/log.txt", "l"},
                             {"data/webroot/scene/a.jpg", "thumb"}});
    // A shipped file that is already gone is neither an error nor an entry in the report.
    fs::remove(tree.target / "data" / "tex" / "font.png"); // already gone: not an error
    Report report = uninstallTree(tree.target, tree.manifest);
    EXPECT_TRUE(report.ok());
    // The edited b is reported KeptUser; the user's own files and the already removed font.png
    // have no entry.
    EXPECT_EQ(actions(report), (std::map<std::string, Action>{{"data/native.zelt", Action::Removed},
                                                              {"data/predefine/a.zelt", Action::Removed},
                                                              {"data/predefine/b.zelt", Action::KeptUser},
                                                              {"dll/mod.dll", Action::Removed}}));
    EXPECT_EQ(tree.installed(), (Files{{"data/predefine/b.zelt", "edited b"},
                                       {"data/predefine/mine.zelt", "mine"},
                                       {"data/prefs.txt", "p"},
                                       {"data/log.txt", "l"},
                                       {"data/webroot/scene/a.jpg", "thumb"}}));
    EXPECT_FALSE(fs::exists(tree.manifest));
    // Folders left empty are removed, while predefine stays because user files remain in it.
    EXPECT_FALSE(fs::exists(tree.target / "dll"));          // emptied
    EXPECT_FALSE(fs::exists(tree.target / "data" / "tex")); // emptied
    EXPECT_TRUE(fs::exists(tree.target / "data" / "predefine"));
}

TEST(SetupFilesUninstall, EmptiesAndRemovesTheTreeWhenNothingIsTheUsers) {
    Tree tree;
    // The nested dll/a/b chain checks that empty folders are removed at every level, up to and
    // including the target.
    ASSERT_TRUE(tree.install({{"data/native.zelt", "n"}, {"dll/a/b/mod.dll", "m"}}, "stage").ok());
    fs::create_directories(tree.root / "sibling"); // outside the tree: untouched
    EXPECT_TRUE(uninstallTree(tree.target, tree.manifest).ok());
    EXPECT_FALSE(fs::exists(tree.target));
    // Only the target is removed, not its parent or its siblings.
    EXPECT_TRUE(fs::exists(tree.root / "sibling"));
}

TEST(SetupFilesUninstall, WithoutManifestNothingIsRemoved) {
    Tree tree;
    writeFiles(tree.target, {{"data/native.zelt", "n"}});
    Report report = uninstallTree(tree.target, tree.manifest);
    // Without a manifest nothing is known to be shipped, so no file is touched or reported.
    EXPECT_TRUE(report.files.empty());
    EXPECT_EQ(tree.installed(), (Files{{"data/native.zelt", "n"}}));
}

TEST(SetupFilesUninstall, ADamagedManifestNeverReachesOutsideTheTree) {
    Tree tree;
    writeFiles(tree.root, {{"outside.txt", "o"}});
    fs::create_directories(tree.target);
    char line[64];
    // The hash matches outside.txt's content, so only the path rule can stop the delete; the
    // 64-byte buffer holds the 16 digits, the space, the name, the newline and the terminator.
    std::snprintf(line, sizeof line, "%016llx ../outside.txt\n",
                  static_cast<unsigned long long>(hashBytes("o")));
    std::ofstream(tree.manifest, std::ios::binary) << line;
    // The entry is rejected for reaching outside the tree, so nothing is reported and the file
    // stays.
    EXPECT_TRUE(uninstallTree(tree.target, tree.manifest).files.empty());
    EXPECT_TRUE(fs::exists(tree.root / "outside.txt"));
}
