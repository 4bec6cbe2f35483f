/*
 * Turns the command-line arguments into ZeltOptions, works out the user's XDG folders from an
 * environment lookup, finds an installation by checking that its data and module folders exist,
 * and hands all these paths to the engine's DataPaths. Folder strings pass through withSlash so
 * each ends in '/', which every concatenation below relies on. setZeltPaths expects an
 * Installation that findInstallation has filled and UserFolders from userFolders.
 */
#include "tools/zelt/ZeltOptions.h"

#include "core/Engine.h"

#include <cmath>

namespace {

// An empty string stays empty, so "" plus a name stays a relative path rather than becoming
// "/name".
std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

std::string xdgDir(const EnvFn& env, const char* variable, const char* underHome) {
    const char* value = env(variable);
    // Only absolute values count: XDG_CONFIG_HOME=/cfg gives "/cfg/zelt/", while "cfg" or an empty
    // value falls through to HOME.
    if (value && value[0] == '/') return withSlash(value) + "zelt/";
    const char* home = env("HOME");
    // With HOME unset or empty the folders go under /tmp, for example "/tmp/.config/zelt/".
    return withSlash(home && home[0] ? home : "/tmp") + underHome + "zelt/";
}

} // namespace

const char* zeltUsage() {
    return "usage: zelt [--device NAME | --audio FILE] [--seconds S] [--root DIR] [--unpaced]\n"
           "       zelt --list-devices\n"
           "  --device NAME   capture from this device (default: the monitor of the default output)\n"
           "  --list-devices  print the capture devices and end\n"
           "  --audio FILE    play FILE (WAV, or anything ffmpeg decodes) and show it\n"
           "  --seconds S     end after S seconds\n"
           "  --root DIR      run from this installation or build tree\n"
           "  --unpaced       draw as fast as the machine can (no vsync, no timer)\n";
}

bool parseZeltOptions(const std::vector<std::string>& args, ZeltOptions& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool takesValue = a == "--device" || a == "--audio" || a == "--seconds" || a == "--root";
        // Checked before args[++i] is read, so an option given last without its value is refused
        // instead of reading past the end.
        if (takesValue && i + 1 >= args.size()) {
            error = a + " needs a value";
            return false;
        }
        if (a == "--device") {
            o.device = args[++i];
        } else if (a == "--audio") {
            o.audio = args[++i];
        } else if (a == "--root") {
            o.root = withSlash(args[++i]);
        } else if (a == "--seconds") {
            const std::string& v = args[++i];
            char* end = nullptr;
            const double s = std::strtod(v.c_str(), &end);
            // strtod stops at the first character it cannot use, so a non-terminator at end
            // rejects "3s"; "inf", "nan", "0" and negatives are refused too.
            if (v.empty() || *end != '\0' || !std::isfinite(s) || s <= 0) {
                error = "--seconds wants a positive number: " + v;
                return false;
            }
            o.seconds = s;
        } else if (a == "--unpaced") {
            o.unpaced = true;
        } else if (a == "--list-devices") {
            o.listDevices = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else {
            error = "unknown argument " + a;
            return false;
        }
    }
    // Checked after the loop, so the order in which the two options appear makes no difference.
    if (!o.device.empty() && !o.audio.empty()) {
        error = "--device and --audio exclude each other: one source of sound";
        return false;
    }
    return true;
}

UserFolders userFolders(const EnvFn& env) {
    return {xdgDir(env, "XDG_CONFIG_HOME", ".config/"), xdgDir(env, "XDG_DATA_HOME", ".local/share/")};
}

bool findInstallation(const std::string& exeDir, const std::string& root,
                      const std::function<bool(const std::string&)>& exists, Installation& out) {
    // A layout counts only when all three folders exist; exists decides, so tests can pass a
    // table.
    auto complete = [&](const Installation& i) {
        return exists(i.data + "predefine") && exists(i.data + "menu") && exists(i.modules + "dll");
    };
    if (!root.empty()) {
        const std::string r = withSlash(root);
        // --root names either an installation prefix or a build tree's layout.
        const Installation installed = {r + "share/zelt/data/", r + "lib/zelt/"};
        const Installation tree = {r + "data/", r};
        // When both layouts under --root are complete, the installed one wins.
        if (complete(installed))
            out = installed;
        else if (complete(tree))
            out = tree;
        else
            return false;
        return true;
    }
    // The executable sits in bin/, so the prefix is its parent: "/usr/bin" gives
    // "/usr/bin/../share/zelt/data/".
    const std::string prefix = withSlash(exeDir) + "../";
    const Installation installed = {prefix + "share/zelt/data/", prefix + "lib/zelt/"};
    if (complete(installed)) {
        out = installed;
        return true;
    }
    return false;
}

void setZeltPaths(const Installation& install, const UserFolders& user) {
    DataPaths& p = dataPaths();
    // The assignments below come after this call, so for any field both set, the values given here
    // stand.
    buildDataPaths(install.modules.c_str()); // the module headers are read from installDir + dll/
    p.prefsFile = user.config + "prefs.txt";
    p.logFile = user.data + "log.txt";
    p.dataDir = user.data; // screenshots and other files the user makes
    p.userSceneDir = user.data + "scenes/";
    p.nativeFile = install.data + "native.zelt";
    p.menuDir = install.data + "menu/";
    p.texDir = install.data + "tex/";
    p.predefineDir = install.data + "predefine/";
    p.webRoot = install.data + "webroot";
    p.moduleDir = install.modules + "dll/";
    // Built from moduleDir, so it must stay after that line.
    p.modulePattern = p.moduleDir + "*.so";
}
