#pragma once
// The seam between the portable lifecycle (Lifecycle.cpp) and its platform
// halves: Lifecycle_win32.cpp for the plug-in's window, Lifecycle_sdl.cpp for
// the Linux program's. The halves make the window, place it and translate its
// messages into the calls below; everything else is the same on both.
#include "app/Zelt.h"

class CSettings;
class GLWindow;

// What the window's messages do, called by the platform halves.
void engineKeyDown(int vk); // the interface's key handler, then the key's press binding
void engineKeyUp(int vk);   // the key's release binding
void engineChar(char c);    // a typed character for the interface
void engineWatchdogTick();  // host-fed: a silent frame when the host's Render calls stopped
void engineQuitSeen();      // the quit message reached the window: the engine is stopping

// What each platform half provides.
// engineInit's first lines: the system in the log, and a fatal error for one
// the engine does not run on.
void platformCheckSystem();
GLWindow* platformNewWindow(void* instance);
// "gl/queryfs": asks whether to run full screen.
bool platformAskFullScreen();
// Where the window goes, from the preferences and the system's displays.
WindowPlace platformWindowPlace(const CSettings& settings);
// winInit's last step with a live window: its message callback installed, and
// in host-fed mode the watchdog's timer started.
void platformWindowReady(GLWindow& window, bool hostFed);
