#pragma once
// What AIMP2 and its plug-ins pass to each other: the add-on header, the host's
// controller and classic-player interfaces, and the visual plug-in interface.
//
// The interfaces are COM-style without interface identifiers: an object is a
// pointer to a table of stdcall procedures, each taking the object first. They
// are declared here as plain tables of function pointers so that every slot
// position can be checked at compile time; the plug-ins and the stand-in host
// both build their objects from these tables.
//
// Windows only (32-bit): the layouts are those of the 32-bit player.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#define AIMP2_CALL __stdcall

struct IAIMP2Controller;
struct IAIMPClassicPlayer;
struct IVisualPlugin;

// ---- Add-ons -------------------------------------------------------------

typedef const char*(AIMP2_CALL* AIMP2AddonTextProc)();
typedef BOOL(AIMP2_CALL* AIMP2AddonInitProc)(IAIMP2Controller* controller);
// The first argument is a value the add-ons ignore; the second the parent window.
typedef int(AIMP2_CALL* AIMP2AddonConfigProc)(DWORD unused, HWND parent);
typedef BOOL(AIMP2_CALL* AIMP2AddonDeinitProc)();

// The static header that AIMP_QueryAddon returns: seven 32-bit fields.
struct AIMP2AddonHeader {
    DWORD flag;                      // the add-on's own word; its low byte is read as a Boolean
    HMODULE moduleHandle;            // written by the host before InitProc
    AIMP2AddonTextProc NameProc;     // display name, 8-bit text
    AIMP2AddonTextProc AuthorProc;   // author, 8-bit text
    AIMP2AddonInitProc InitProc;     // start
    AIMP2AddonConfigProc ConfigProc; // show the settings interface
    AIMP2AddonDeinitProc DeinitProc; // stop
};

typedef AIMP2AddonHeader*(AIMP2_CALL* AIMP2QueryAddonProc)();

// ---- Host controller -----------------------------------------------------

// Event procedure given to RegisterCallback; both arguments are ignored by our add-ons.
// The stand-in host passes the user value and 0.
typedef void(AIMP2_CALL* AIMP2EventProc)(DWORD user, DWORD param);

// Status ids, command numbers, event ids and object ids our add-ons use.
enum {
    AIMP2_STATUS_PLAYSTATE = 4,   // 1 = playing
    AIMP2_STATUS_MAINWINDOW = 42, // the player's main window handle
    AIMP2_COMMAND_RANDOMVIS = 11, // switch to a random visualization
    AIMP2_COMMAND_MINIMIZE = 14,  // minimize the player
    AIMP2_EVENT_2 = 2,            // the event Orrery switches on
    AIMP2_OBJECT_PLAYER = 1,      // IAIMPClassicPlayer
    AIMP2_PATH_CHARS = 260,       // the buffer size handed to QueryPath
};

// Slots nobody in this system calls take the object alone here; the host answers them
// with 0 and no plug-in of ours calls them.
typedef int(AIMP2_CALL* AIMP2UnusedSlot)(IAIMP2Controller* self);

struct IAIMP2ControllerVtbl {
    HRESULT(AIMP2_CALL* QueryInterface)(IAIMP2Controller* self, const IID* iid, void** out);
    ULONG(AIMP2_CALL* AddRef)(IAIMP2Controller* self);
    ULONG(AIMP2_CALL* Release)(IAIMP2Controller* self);
    AIMP2UnusedSlot Slot3;
    BOOL(AIMP2_CALL* RegisterCallback)(IAIMP2Controller* self, int eventId, AIMP2EventProc proc, DWORD user);
    AIMP2UnusedSlot Slot5;
    int(AIMP2_CALL* QueryStatus)(IAIMP2Controller* self, int statusId);
    AIMP2UnusedSlot Slot7, Slot8, Slot9, Slot10, Slot11, Slot12, Slot13, Slot14, Slot15, Slot16, Slot17,
        Slot18, Slot19, Slot20;
    BOOL(AIMP2_CALL* RunCommand)(IAIMP2Controller* self, int command);
    AIMP2UnusedSlot Slot22;
    BOOL(AIMP2_CALL* QueryPath)(IAIMP2Controller* self, wchar_t* buffer, int size);
    AIMP2UnusedSlot Slot24, Slot25, Slot26, Slot27, Slot28;
    BOOL(AIMP2_CALL* QueryObject)(IAIMP2Controller* self, int objectId, void** out);
};

struct IAIMP2Controller {
    const IAIMP2ControllerVtbl* vtbl;
};

// ---- Classic player --------------------------------------------------------

typedef int(AIMP2_CALL* AIMPPlayerUnusedSlot)(IAIMPClassicPlayer* self);

struct IAIMPClassicPlayerVtbl {
    HRESULT(AIMP2_CALL* QueryInterface)(IAIMPClassicPlayer* self, const IID* iid, void** out);
    ULONG(AIMP2_CALL* AddRef)(IAIMPClassicPlayer* self);
    ULONG(AIMP2_CALL* Release)(IAIMPClassicPlayer* self);
    AIMPPlayerUnusedSlot Slot3, Slot4;
    int(AIMP2_CALL* Resume)(IAIMPClassicPlayer* self);
    int(AIMP2_CALL* Pause)(IAIMPClassicPlayer* self);
    AIMPPlayerUnusedSlot Slot7, Slot8, Slot9;
};

struct IAIMPClassicPlayer {
    const IAIMPClassicPlayerVtbl* vtbl;
};

// ---- Visual plug-ins -------------------------------------------------------

// The host's data record handed to Render. Only the first two integers are read:
// `lower` (offset 0) drives the lower bar, `upper` (offset 4) the upper bar; 100 is full scale.
// The player's record goes on beyond them; nothing of ours reads further.
struct AIMP2VisualData {
    int32_t lower;
    int32_t upper;
};

struct IVisualPluginVtbl {
    HRESULT(AIMP2_CALL* QueryInterface)(IVisualPlugin* self, const IID* iid, void** out);
    ULONG(AIMP2_CALL* AddRef)(IVisualPlugin* self);
    ULONG(AIMP2_CALL* Release)(IVisualPlugin* self);
    const wchar_t*(AIMP2_CALL* GetAuthor)(IVisualPlugin* self);
    const wchar_t*(AIMP2_CALL* GetName)(IVisualPlugin* self);
    const wchar_t*(AIMP2_CALL* GetInfo)(IVisualPlugin* self);
    int(AIMP2_CALL* GetFlags)(IVisualPlugin* self);
    BOOL(AIMP2_CALL* Initialize)(IVisualPlugin* self);
    void(AIMP2_CALL* Finalize)(IVisualPlugin* self);
    void(AIMP2_CALL* Click)(IVisualPlugin* self, int32_t x, int32_t y);
    void(AIMP2_CALL* Render)(IVisualPlugin* self, HDC dc, const AIMP2VisualData* data);
    void(AIMP2_CALL* Resize)(IVisualPlugin* self, int32_t width, int32_t height);
};

struct IVisualPlugin {
    const IVisualPluginVtbl* vtbl;
};

// AIMP_QueryVisual: stores a new IVisualPlugin reference in *out, releasing what it held.
typedef BOOL(AIMP2_CALL* AIMP2QueryVisualProc)(IVisualPlugin** out);

// ---- Layout checks -----------------------------------------------------------

#define AIMP2_SLOT(table, name) (offsetof(table, name) / sizeof(void*))

// The player is a 32-bit program: its records are checked at their byte
// offsets on the 32-bit build. The 64-bit test build keeps the same field
// order with pointer-sized fields; the slot checks below hold on both.
#if INTPTR_MAX == INT32_MAX
static_assert(sizeof(void*) == 4, "the AIMP2 interfaces are those of the 32-bit player");
static_assert(sizeof(AIMP2AddonHeader) == 7 * 4, "add-on header: seven 32-bit fields");
static_assert(offsetof(AIMP2AddonHeader, moduleHandle) == 4, "add-on header layout");
static_assert(offsetof(AIMP2AddonHeader, NameProc) == 8, "add-on header layout");
static_assert(offsetof(AIMP2AddonHeader, AuthorProc) == 12, "add-on header layout");
static_assert(offsetof(AIMP2AddonHeader, InitProc) == 16, "add-on header layout");
static_assert(offsetof(AIMP2AddonHeader, ConfigProc) == 20, "add-on header layout");
static_assert(offsetof(AIMP2AddonHeader, DeinitProc) == 24, "add-on header layout");
#endif

static_assert(sizeof(IAIMP2ControllerVtbl) == 30 * sizeof(void*),
              "controller: 27 methods after the first three");
static_assert(AIMP2_SLOT(IAIMP2ControllerVtbl, Release) == 2, "controller slot");
static_assert(AIMP2_SLOT(IAIMP2ControllerVtbl, RegisterCallback) == 4, "controller slot");
static_assert(AIMP2_SLOT(IAIMP2ControllerVtbl, QueryStatus) == 6, "controller slot");
static_assert(AIMP2_SLOT(IAIMP2ControllerVtbl, RunCommand) == 21, "controller slot");
static_assert(AIMP2_SLOT(IAIMP2ControllerVtbl, QueryPath) == 23, "controller slot");
static_assert(AIMP2_SLOT(IAIMP2ControllerVtbl, QueryObject) == 29, "controller slot");

static_assert(sizeof(IAIMPClassicPlayerVtbl) == 10 * sizeof(void*),
              "player: 7 methods after the first three");
static_assert(AIMP2_SLOT(IAIMPClassicPlayerVtbl, Resume) == 5, "player slot");
static_assert(AIMP2_SLOT(IAIMPClassicPlayerVtbl, Pause) == 6, "player slot");

static_assert(sizeof(IVisualPluginVtbl) == 12 * sizeof(void*), "visual plug-in: slots 0 to 11");
static_assert(AIMP2_SLOT(IVisualPluginVtbl, GetAuthor) == 3, "visual slot");
static_assert(AIMP2_SLOT(IVisualPluginVtbl, GetName) == 4, "visual slot");
static_assert(AIMP2_SLOT(IVisualPluginVtbl, GetInfo) == 5, "visual slot");
static_assert(AIMP2_SLOT(IVisualPluginVtbl, GetFlags) == 6, "visual slot");
static_assert(AIMP2_SLOT(IVisualPluginVtbl, Initialize) == 7, "visual slot");
static_assert(AIMP2_SLOT(IVisualPluginVtbl, Finalize) == 8, "visual slot");
static_assert(AIMP2_SLOT(IVisualPluginVtbl, Click) == 9, "visual slot");
static_assert(AIMP2_SLOT(IVisualPluginVtbl, Render) == 10, "visual slot");
static_assert(AIMP2_SLOT(IVisualPluginVtbl, Resize) == 11, "visual slot");
static_assert(offsetof(AIMP2VisualData, upper) == 4, "Render reads the upper bar at offset 4");
