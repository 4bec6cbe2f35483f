#pragma once
// The engine's one reporting facility: information, warning and fatal lines,
// kept in a ring of the last 1024 lines for the console, appended to the log
// file line by line, and handed to the network server.
//
// Every call passes a location text, "Unit:line". A unit declares its name once
//     static const char kUnit[] = "Settings";
// and writes SRCPOS at the call site.

enum { LOG_RING_LINES = 1024, LOG_LINE_MAX = 255 };

// "Unit:line", built into one shared buffer: consume it before the next call.
const char* srcPos(const char* unit, int line);
#define SRCPOS srcPos(kUnit, __LINE__)

void logInfo(const char* location, const char* message, const char* detail = nullptr);
void logWarn(const char* location, const char* message, const char* detail = nullptr);
// Logs, shows the message box (through the OS seam) and throws FatalEnd: a
// fatal error ends the visualization, never the host's process. The plug-in's
// entry points catch it; Init then returns 1 after releasing what it built, a
// frame asks the host to end the visualization (its Quit shuts the engine
// down), and shut-down goes on with the steps that can still run.
[[noreturn]] void logFatal(const char* location, const char* message, const char* detail = nullptr);

// What logFatal throws. Not a std::exception, so the engine's handlers of
// recoverable errors pass it on to the entry points.
struct FatalEnd {};

// True once a fatal error happened since the last logClearFatal (the engine's
// start). A fatal error swallowed on its way (a catch-all at a module boundary,
// a helper thread, a window procedure) still ends the visualization: the
// frame loop and the entry points look at this. Safe from any thread.
bool logFatalHappened();
void logClearFatal();

// The engine's guard at a boundary nothing may cross (the plug-in's entry
// points, the shut-down steps): runs f and returns its result, or `fallback`
// when it throws. A FatalEnd ends the call quietly (its line and box are out
// and the fatal flag is set, which the caller looks at); any other error is
// logged as the warning `what` with its text, at `location` (SRCPOS).
// The same shape as the plug-ins' and module libraries' guarded() (Guard.h).
template <class R, class F>
R guardedLogged(const char* location, const char* what, R fallback, F&& f) noexcept;
template <class F> void guardedLoggedVoid(const char* location, const char* what, F&& f) noexcept {
    guardedLogged(location, what, 0, [&] {
        f();
        return 0;
    });
}

// The log file's path (the data paths set it before the engine starts).
void logSetFilePath(const char* path);
const char* logFilePath();
// File logging switch: on at process start, set from "sys/log" by the engine.
void logSetFileLogging(bool on);
bool logFileLogging();

// Log start: resets the ring slots to "[" (not the write position) and writes
// the file's header, truncating the previous run's log.
void logStart();

// The ring, read by the console. Slot i holds a line of at most 255 characters.
const char* logRingLine(int slot);
int logRingPos();        // the slot the next line goes to
unsigned logLineCount(); // lines written since the process started

// Every line is handed to this sink when set (the network server).
typedef void (*LogLineSink)(void* context, const char* line);
void logSetNetworkSink(LogLineSink sink, void* context);

#include <exception>
#include <string>
template <class R, class F>
R guardedLogged(const char* location, const char* what, R fallback, F&& f) noexcept {
    const std::string where(location); // the shared buffer may be rewritten inside f
    try {
        return f();
    } catch (const FatalEnd&) {
    } catch (const std::exception& e) {
        try {
            logWarn(where.c_str(), what, e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            logWarn(where.c_str(), what);
        } catch (...) {
        }
    }
    return fallback;
}
