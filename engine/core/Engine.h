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
class CModuleIndex;
class CStartupScreen;
class CUserInterface;
struct EngineApi;

// What the menu or a command asks of the engine itself; the frame loop
// carries it out at the start of the next frame.
enum { ENGINE_REQUEST_NONE = 0, ENGINE_REQUEST_QUIT = 1, ENGINE_REQUEST_FULLSCREEN = 2 };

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
    EngineApi* api = nullptr;   // the engine API block shared with module libraries
    CModuleIndex* moduleIndex = nullptr;
    CStartupScreen* startup = nullptr; // from the window's creation to the end of winKill
    CUserInterface* ui = nullptr;      // the on-screen interface
    // Scene rendering: "gl/prerendertex" as winInit read it, the mouse position
    // normalised to -1..1 (y -1 at the top), and the file name of a pending
    // largescreenshot ("" for none), saved by the next top-level scene render.
    bool prerenderTex = false;
    float mouseX = 0.0f, mouseY = 0.0f;
    std::string pendingScreenshot;
    int pendingRequest = ENGINE_REQUEST_NONE;
    // A line of the program's own figures that the on-screen display shows
    // under the frame rate ("" for none; the Linux program's frame time and
    // CPU share, nothing in the plug-in).
    std::string osdStatus;
    int sceneRenderDepth = 0; // scene renders in progress (slot scenes render inside another)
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
    std::string userSceneDir;  // the user's own scenes, loaded after the pack ("" for none: the plug-in)
};
DataPaths& dataPaths();
// Builds every data path from the install directory (a backslash is added when
// it does not end with one).
void buildDataPaths(const char* installDir);
