#pragma once
// The engine's named singletons and its data paths. The engine core owns the
// singletons: it creates them in its start-up order and destroys them in the
// reverse order, clearing each pointer when its object is destroyed. Every
// user checks for null: a subsystem that is absent (not created yet, already
// destroyed, or not part of this program, such as zeltc) is simply not there.
#include <string>

class CSettings;
class CAnalyse;
class GLWindow;
class ListTex;
class ListRenderTex;
class ListScene;
class CSequencer;
class CScript;
class CNetwork;
class WaveIn;

struct EngineSingletons {
    CSettings* settings = nullptr;
    CAnalyse* analyse = nullptr;
    float* soundData = nullptr; // the SoundData block, 2052 floats
    GLWindow* window = nullptr;
    ListTex* listTex = nullptr;
    ListRenderTex* listRenderTex = nullptr;
    ListScene* listScene = nullptr;
    CSequencer* sequencer = nullptr;
    CScript* script = nullptr;
    CNetwork* network = nullptr;
    WaveIn* waveIn = nullptr;
    void* hostWindow = nullptr; // the player's window handle (HWND), given by the host
};
EngineSingletons& engine();

// The install directory joined with the fixed relative paths of an installation.
struct DataPaths {
    std::string installDir;    // always ends with a backslash
    std::string prefsFile;     // data\prefs.txt
    std::string logFile;       // data\log.txt
    std::string nativeFile;    // data\native.zelt
    std::string dataDir;       // data\ .
    std::string menuDir;       // data\menu\ .
    std::string texDir;        // data\tex\ .
    std::string predefineDir;  // data\predefine\ .
    std::string moduleDir;     // dll\ .
    std::string modulePattern; // dll\*.dll
    std::string webRoot;       // data\webroot
};
DataPaths& dataPaths();
// Builds every data path from the install directory (a backslash is added when
// it does not end with one).
void buildDataPaths(const char* installDir);
