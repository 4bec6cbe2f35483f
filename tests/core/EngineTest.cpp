/*
 * Checks that buildDataPaths fills the shared DataPaths from one install directory. A missing
 * trailing backslash is added, and every other path is that directory joined with a fixed relative
 * part.
 */
#include "core/Engine.h"

#include <gtest/gtest.h>

namespace {

TEST(DataPaths, JoinInstallDirWithFixedParts) {
    struct Case {
        const char* installDir;
        const char* expectedDir;
    } cases[] = {{"C:\\Zelt\\", "C:\\Zelt\\"}, {"C:\\Zelt", "C:\\Zelt\\"}, {"", "\\"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installDir);
        // Each call rewrites the global that dataPaths() returns, so each case replaces the last.
        // An empty directory still becomes "\".
        buildDataPaths(c.installDir);
        const DataPaths& p = dataPaths();
        std::string d = c.expectedDir;
        EXPECT_EQ(p.installDir, d);
        EXPECT_EQ(p.prefsFile, d + "data\\prefs.txt");
        EXPECT_EQ(p.logFile, d + "data\\log.txt");
        EXPECT_EQ(p.nativeFile, d + "data\\native.zelt");
        EXPECT_EQ(p.dataDir, d + "data\\");
        EXPECT_EQ(p.menuDir, d + "data\\menu\\");
        EXPECT_EQ(p.texDir, d + "data\\tex\\");
        EXPECT_EQ(p.predefineDir, d + "data\\predefine\\");
        EXPECT_EQ(p.moduleDir, d + "dll\\");
        EXPECT_EQ(p.modulePattern, d + "dll\\*.dll");
        EXPECT_EQ(p.webRoot, d + "data\\webroot");
    }
}

} // namespace
