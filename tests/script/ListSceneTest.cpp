/*
 * Tests ListScene, which makes its entries through a factory from single file paths or from every
 * ".zelt" file in a directory, reports progress per file, finds entries by index and by object,
 * and deletes what it holds. The SceneFiles fixture's factory records each path it is given and
 * returns a FakeScene, returns null for paths containing "refused" and throws a ZeltException for
 * paths containing "broken". The fatal case uses FatalTrap to turn the engine's fatal end into a
 * FatalEnd exception and LogCapture to read the logged error.
 */
#include "tests/script/FakeScene.h"

#include "core/Log.h"
#include "core/ZeltException.h"
#include "script/ListScene.h"
#include "tests/support/FatalTrap.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

typedef std::vector<std::string> Lines;

// A factory that makes fake scenes and remembers the paths it was given.
class SceneFiles : public ::testing::Test {
  protected:
    // Logging to a file is switched off for every test of this fixture.
    void SetUp() override { logSetFileLogging(false); }

    ListScene::Factory factory() {
        // The lambda captures this, so it must not be called after the fixture is gone.
        return [this](const char* path) -> CSceneObject* {
            paths.push_back(path);
            std::string p = path;
            if (p.find("broken") != std::string::npos)
                throw ZeltException("Syntax Error - wanted ;", "*in* x");
            if (p.find("refused") != std::string::npos) return nullptr;
            // The scene's name and file are both the full path, which the tests compare with the
            // paths loaded.
            return new FakeScene(CSceneObject::KIND_SCENE, p, p, journal);
        };
    }
    std::string dirPath() const { return dir.path(); }

    TempDir dir;
    Lines paths, journal;
};

// Only regular files ending in ".zelt", in any letter case, are loaded: notes.txt,
// tunnel.zelt.txt, the file named zelt and the directory folder.zelt are skipped, leaving 3.
TEST_F(SceneFiles, LoadsEveryZeltFileOfTheDirectoryWithProgress) {
    for (const char* name : {"tunnel.zelt", "fade.zelt", "LOUD.ZELT", "notes.txt", "tunnel.zelt.txt", "zelt"})
        dir.write(name, "scene ( )\n");
    std::filesystem::create_directory(dir.file("folder.zelt"));

    Lines progressFiles;
    std::vector<float> fractions;
    ListScene list(factory(), [&](const char* file, float fraction) {
        progressFiles.push_back(file);
        fractions.push_back(fraction);
    });
    list.loadDirectory(dirPath().c_str());

    ASSERT_EQ(list.getCount(), 3);
    // The file system's order: the progress names the files in the order loaded.
    Lines loaded;
    // The listing order is not fixed, so the check follows the progress order: entry i must be the
    // file the i-th progress call named, and the factory must have been given the same paths in
    // that order.
    for (size_t i = 0; i < progressFiles.size(); ++i) {
        loaded.push_back(dirPath() + progressFiles[i]);
        EXPECT_EQ(static_cast<FakeScene*>(list.get(static_cast<int>(i)))->file, loaded.back());
    }
    EXPECT_EQ(paths, loaded);
    Lines sorted = progressFiles;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, Lines({"LOUD.ZELT", "fade.zelt", "tunnel.zelt"}));
    // The i-th file's fraction is i/3, so the calls report 0, 1/3 and 2/3 and none reports 1.
    ASSERT_EQ(fractions.size(), 3u);
    EXPECT_FLOAT_EQ(fractions[0], 0.0f);
    EXPECT_FLOAT_EQ(fractions[1], 1.0f / 3);
    EXPECT_FLOAT_EQ(fractions[2], 2.0f / 3);

    // A second directory appends behind the first.
    TempDir more;
    more.write("late.zelt", "scene ( )\n");
    list.loadDirectory(more.path().c_str());
    ASSERT_EQ(list.getCount(), 4);
    EXPECT_EQ(static_cast<FakeScene*>(list.get(3))->file, more.path() + "late.zelt");
}

// A null from the factory adds no entry, so c.zelt takes index 2; indices past the end, and
// negative ones, give null.
TEST_F(SceneFiles, EntriesAreFoundByIndexAndByObject) {
    ListScene list(factory());
    for (const char* path : {"a.zelt", "b.zelt", "refused.zelt", "c.zelt"})
        list.loadFile(path);
    ASSERT_EQ(list.getCount(), 3) << "a factory that makes nothing adds nothing";
    struct Case {
        int index;
        const char* file; // nullptr: no entry
    } cases[] = {{0, "a.zelt"}, {1, "b.zelt"}, {2, "c.zelt"}, {3, nullptr}, {-1, nullptr}, {1000, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        CSceneObject* scene = list.get(c.index);
        if (!c.file) {
            EXPECT_EQ(scene, nullptr);
            continue;
        }
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(static_cast<FakeScene*>(scene)->file, c.file);
        EXPECT_EQ(list.indexOf(scene), c.index);
    }
    // A scene that is not in the list, and null, both give -1 from indexOf.
    FakeScene stranger(CSceneObject::KIND_SCENE, "x", "x", journal);
    EXPECT_EQ(list.indexOf(&stranger), -1);
    EXPECT_EQ(list.indexOf(nullptr), -1);
}

TEST_F(SceneFiles, NothingToLoad) {
    struct Case {
        const char* what;
        bool withFactory;
        std::string directory;
    } cases[] = {
        {"an empty directory", true, dirPath()},
        {"a missing directory", true, dirPath() + "missing" + dirPath().back()},
        {"no factory", false, dirPath()},
    };
    // only.zelt gives the no-factory case a directory that does hold a file to load.
    dir.write("only.zelt", "scene ( )\n");
    std::filesystem::create_directory(dir.file("empty"));
    // The empty directory exists only now, so its path with a trailing separator replaces the
    // placeholder set in the table.
    cases[0].directory = dir.file("empty") + dirPath().back();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        paths.clear();
        int progress = 0;
        // A default-constructed Factory is empty, which ListScene treats as having no factory.
        ListScene list(c.withFactory ? factory() : ListScene::Factory(),
                       [&](const char*, float) { ++progress; });
        list.loadDirectory(c.directory.c_str());
        // With a factory, this single load still adds one entry even when the directory gave none.
        list.loadFile("x.zelt"); // without a factory this loads nothing either
        EXPECT_EQ(list.getCount(), c.withFactory ? 1 : 0);
        EXPECT_EQ(progress, 0);
        EXPECT_EQ(paths, c.withFactory ? Lines({"x.zelt"}) : Lines());
    }
}

// A scene that cannot be loaded stops the start-up: the author finds it first
// with the checker.
TEST_F(SceneFiles, AFileThatCannotBeLoadedIsFatal) {
    dir.write("broken.zelt", "scene ( x\n");
    ListScene list(factory());
    FatalTrap fatal;
    LogCapture log;
    // The factory's exception becomes a fatal error whose text joins the exception message and the
    // file path.
    EXPECT_THROW(list.loadDirectory(dirPath().c_str()), FatalEnd);
    std::string path = dirPath() + "broken.zelt";
    EXPECT_EQ(fatal.caption, "Zelt");
    EXPECT_EQ(fatal.text, "Exception Caught :Syntax Error - wanted ; *in* x\n-----------\n" + path);
    Lines lines = log.lines();
    ASSERT_FALSE(lines.empty());
    // The last log line comes from ListScene and carries the same message, with the path in
    // brackets.
    EXPECT_EQ(lines.back().substr(0, 11), "!ListScene:");
    EXPECT_EQ(lines.back().substr(lines.back().find('>')),
              ">Exception Caught :Syntax Error - wanted ; *in* x [" + path + "]");
    // The broken file adds no entry.
    EXPECT_EQ(list.getCount(), 0);
}

// Counted raises a shared counter when built and lowers it when destroyed, so a count back at 0
// after the block shows that the list deletes every entry when it goes out of scope.
TEST_F(SceneFiles, TheListDestroysItsEntries) {
    int alive = 0;
    struct Counted : FakeScene {
        Counted(int& alive, Lines& journal) : FakeScene(KIND_SCENE, "c", "c", journal), alive_(alive) {
            ++alive_;
        }
        ~Counted() override { --alive_; }
        int& alive_;
    };
    {
        ListScene list([&](const char*) { return new Counted(alive, journal); });
        list.loadFile("a.zelt");
        list.loadFile("b.zelt");
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 0);
}

} // namespace
