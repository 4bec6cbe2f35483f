#pragma once
// The Linux program's command line, and where its files are: the installation
// it runs from (read only) and the user's folders as the XDG base directories
// name them.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

struct ZeltOptions {
    std::string device;  // --device NAME: a capture device ("" the monitor of the default output)
    std::string audio;   // --audio FILE: a file played and shown instead of capture
    std::string root;    // --root DIR: an installation or build tree to run from
    double seconds = -1; // --seconds S: the run ends after S seconds (< 0: when the user ends it)
    bool listDevices = false;
    bool help = false;
    bool unpaced = false; // --unpaced: frames as fast as the machine draws them (benchmarks)
};

// Reads the arguments (without the program's name). False with an error text
// for an unknown option, a missing value or a bad number.
bool parseZeltOptions(const std::vector<std::string>& args, ZeltOptions& options, std::string& error);
const char* zeltUsage();

// An environment lookup (getenv, or a table in tests).
typedef std::function<const char*(const char*)> EnvFn;

// The user's folders, each ending in '/': the preferences under
// $XDG_CONFIG_HOME/zelt (~/.config/zelt), the log, screenshots and user scenes
// under $XDG_DATA_HOME/zelt (~/.local/share/zelt). A variable that is unset,
// empty or not an absolute path is ignored, as the specification says.
struct UserFolders {
    std::string config, data;
};
UserFolders userFolders(const EnvFn& env);

// Where an installation keeps what the program reads: the shipped data
// (menus, textures, the pack, the web remote) and the folder holding dll/
// with the module libraries and their headers.
struct Installation {
    std::string data;    // .../share/zelt/data/ (installed) or TREE/data/ (a build tree)
    std::string modules; // .../lib/zelt/ (installed) or TREE/ (a build tree): holds dll/
};
// The installation around exeDir (bin/ beside share/zelt and lib/zelt), else
// the tree root laid out as the build lays it (root/data, root/dll). exists
// says whether a folder is there. False when neither is complete.
bool findInstallation(const std::string& exeDir, const std::string& root,
                      const std::function<bool(const std::string&)>& exists, Installation& out);

// The engine's data paths for an installation and the user's folders.
void setZeltPaths(const Installation& install, const UserFolders& user);
