#pragma once
// What the parts of the stand-in AIMP2 player share: the log's text helpers, the
// window classes, the controller's and the classic player's methods
// (AimpHost::Impl), the dialog driver and the simulated workstation lock.
#include "tools/aimp-host/AimpHost.h"

#include <string>
#include <vector>

struct AimpHost::Impl {
    static AimpHost* of(IAIMP2Controller* c) { return reinterpret_cast<ControllerObject*>(c)->host; }
    static AimpHost* of(IAIMPClassicPlayer* p) { return reinterpret_cast<PlayerObject*>(p)->host; }

    static void desktopOpened(AimpHost* host) { ++host->desktopOpens_; }
    static void desktopClosed(AimpHost* host) { ++host->desktopCloses_; }

    // The tables behind controller_ and player_; the unused slots answer 0.
    static const IAIMP2ControllerVtbl kControllerVtbl;
    static const IAIMPClassicPlayerVtbl kPlayerVtbl;

    static HRESULT AIMP2_CALL queryInterface(IAIMP2Controller*, const IID*, void** out);
    static ULONG AIMP2_CALL addRef(IAIMP2Controller* c);
    static ULONG AIMP2_CALL release(IAIMP2Controller* c);
    static int AIMP2_CALL unused(IAIMP2Controller*);
    static BOOL AIMP2_CALL registerCallback(IAIMP2Controller* c, int id, AIMP2EventProc proc, DWORD user);
    static int AIMP2_CALL queryStatus(IAIMP2Controller* c, int id);
    static BOOL AIMP2_CALL runCommand(IAIMP2Controller* c, int command);
    static BOOL AIMP2_CALL queryPath(IAIMP2Controller* c, wchar_t* buffer, int size);
    static BOOL AIMP2_CALL queryObject(IAIMP2Controller* c, int id, void** out);

    static HRESULT AIMP2_CALL playerQueryInterface(IAIMPClassicPlayer*, const IID*, void** out);
    static ULONG AIMP2_CALL playerAddRef(IAIMPClassicPlayer* p);
    static ULONG AIMP2_CALL playerRelease(IAIMPClassicPlayer* p);
    static int AIMP2_CALL playerUnused(IAIMPClassicPlayer*);
    static int AIMP2_CALL resume(IAIMPClassicPlayer* p);
    static int AIMP2_CALL pause(IAIMPClassicPlayer* p);
};

namespace aimphost {

const wchar_t kMainClass[] = L"AIMP2 stand-in host";
const wchar_t kVisualClass[] = L"AIMP2 stand-in visual";

std::string format(const char* fmt, ...);
std::string quoted(const char* text); // "text", or (null)

// Answers the modal dialog that the last add-on's ConfigProc shows: a thread timer
// finds it, writes it to the host's log and works through `actions` (see the config
// command). Started before ConfigProc, stopped after it returns.
void startDialogDriver(AimpHost* host, const std::vector<std::string>& actions);
void stopDialogDriver();
void CALLBACK driveDialog(HWND, UINT, UINT_PTR, DWORD); // its timer: not a plug-in's

// The simulated workstation lock: redirects the module's imports of OpenDesktopA,
// SwitchDesktop and CloseDesktop to fakes that answer for `host`.
void fakeDesktopImports(AimpHost* host, HMODULE module);
void forgetDesktopHost(AimpHost* host); // when the fakes answer for it, they answer no one

} // namespace aimphost
