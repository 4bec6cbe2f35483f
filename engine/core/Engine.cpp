/*
 * Keeps the engine's singleton table and its data paths as function-local statics, made on first
 * call. buildDataPaths fills every path by joining one install directory with fixed relative
 * parts.
 */
#include "core/Engine.h"

EngineSingletons& engine() {
    static EngineSingletons singletons;
    return singletons;
}

DataPaths& dataPaths() {
    static DataPaths paths;
    return paths;
}

void buildDataPaths(const char* installDir) {
    DataPaths& p = dataPaths();
    p.installDir = installDir ? installDir : "";
    // A null or empty directory becomes a lone backslash. A directory ending in a slash or
    // backslash is kept as it is; "C:/Zelt" gets a backslash appended.
    if (p.installDir.empty() || (p.installDir.back() != '\\' && p.installDir.back() != '/'))
        p.installDir += '\\';
    const std::string& d = p.installDir;
    p.prefsFile = d + "data\\prefs.txt";
    p.logFile = d + "data\\log.txt";
    p.nativeFile = d + "data\\native.zelt";
    p.dataDir = d + "data\\";
    p.menuDir = d + "data\\menu\\";
    p.texDir = d + "data\\tex\\";
    p.predefineDir = d + "data\\predefine\\";
    p.moduleDir = d + "dll\\";
    p.modulePattern = d + "dll\\*.dll";
    p.webRoot = d + "data\\webroot";
}
