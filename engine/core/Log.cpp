/*
 * Keeps the engine log. Each line gets a kind character (']' info, '?' warning, '!' fatal), is
 * stored in a fixed ring of LOG_RING_LINES slots, is appended to the log file by reopening the
 * file for that line, and goes to an optional network sink. All state is file-scope and shared by
 * every call. logStart truncates the file and refills the ring, while logFatal also sets the fatal
 * flag, shows a box through os::fatalSink and throws FatalEnd.
 */
#include "core/Log.h"

#include "core/Os.h"
#include "core/StepTimes.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

char g_ring[LOG_RING_LINES][LOG_LINE_MAX + 1];
int g_ringPos = 0;
unsigned g_lineCount = 0;
bool g_ringReady = false;
bool g_fileLogging = true;
std::string g_filePath = "data\\log.txt";
LogLineSink g_netSink = nullptr;
void* g_netContext = nullptr;
char g_srcPos[128];
std::atomic<bool> g_fatal{false};

// Fills every slot with "[" once, on first use, so the console reads a marker rather than
// uninitialised text before lines arrive.
void ensureRing() {
    if (g_ringReady) return;
    for (auto& slot : g_ring)
        std::strcpy(slot, "[");
    g_ringReady = true;
}

void writeLine(char kind, const char* location, const char* message, const char* detail) {
    if (!location) location = "";
    if (!message) message = "";
    char buf[2048];
    if (detail && *detail)
        std::snprintf(buf, sizeof buf, "%c%s>%s [%s]", kind, location, message, detail);
    else
        std::snprintf(buf, sizeof buf, "%c%s>%s", kind, location, message);
    // Cuts the line to LOG_LINE_MAX characters, so the fixed 256-byte copy into the ring slot
    // below always carries a terminator.
    buf[LOG_LINE_MAX] = '\0';

    ensureRing();
    std::memcpy(g_ring[g_ringPos], buf, LOG_LINE_MAX + 1);
    // After slot 1023 the next line overwrites slot 0, while g_lineCount keeps counting past the
    // wrap.
    g_ringPos = (g_ringPos + 1) % LOG_RING_LINES;
    ++g_lineCount;

    if (g_fileLogging) {
        // Opening the file for each line is most of a line's cost; start-up
        // counts it apart, so its table shows what a start without the log costs.
        StepTimes::Scope timed(startupTimes(), "log file");
        FILE* f = os::openFile(g_filePath.c_str(), "a");
        if (!f) {
            // Fatal, but a line may be written from a destructor or another
            // thread, so nothing is thrown here: file logging stops (one box,
            // not one per line) and the frame loop ends the visualization.
            g_fileLogging = false;
            g_fatal = true;
            char text[2048];
            std::snprintf(text, sizeof text, "Could not write to log file!\n[%s]", g_filePath.c_str());
            os::fatalSink().messageBox("Zelt", text, os::BoxIcon::Warning);
        } else {
            std::fprintf(f, "%s\n", buf);
            std::fclose(f);
        }
    }
    // The sink gets the same cut line, also after file logging has stopped.
    if (g_netSink) g_netSink(g_netContext, buf);
}

} // namespace

const char* srcPos(const char* unit, int line) {
    std::snprintf(g_srcPos, sizeof g_srcPos, "%s:%d", unit ? unit : "", line);
    return g_srcPos;
}

void logInfo(const char* location, const char* message, const char* detail) {
    writeLine(']', location, message, detail);
}

void logWarn(const char* location, const char* message, const char* detail) {
    writeLine('?', location, message, detail);
}

void logFatal(const char* location, const char* message, const char* detail) {
    writeLine('!', location, message, detail);
    char text[2048];
    if (detail && *detail)
        std::snprintf(text, sizeof text, "%s\n-----------\n%s", message ? message : "", detail);
    else
        std::snprintf(text, sizeof text, "%s", message ? message : "");
    g_fatal = true;
    os::fatalSink().messageBox("Zelt", text, os::BoxIcon::Warning);
    // The flag is set and the box has been shown before the throw, so a handler catching FatalEnd
    // finds both already done.
    throw FatalEnd();
}

bool logFatalHappened() { return g_fatal; }
void logClearFatal() { g_fatal = false; }

void logSetFilePath(const char* path) { g_filePath = path ? path : ""; }
const char* logFilePath() { return g_filePath.c_str(); }
void logSetFileLogging(bool on) { g_fileLogging = on; }
bool logFileLogging() { return g_fileLogging; }

void logStart() {
    // Clearing the ready flag makes ensureRing refill every slot. The write position and the line
    // count stay as they are.
    g_ringReady = false;
    ensureRing();
    FILE* f = os::openFile(g_filePath.c_str(), "w");
    if (!f) return;
    std::fputs("~~~~~ ~~~~ ~     ~~~~~\n", f);
    std::fputs("  Z Z  E E  L       T\n", f);
    std::fputs("Zelt LOG FILE\n", f);
    for (int i = 0; i < 32; ++i)
        std::fputs(i ? " *" : "*", f);
    std::fputs("\n", f);
    std::fclose(f);
}

const char* logRingLine(int slot) {
    ensureRing();
    // An out-of-range slot reads as empty text instead of indexing past the ring.
    if (slot < 0 || slot >= LOG_RING_LINES) return "";
    return g_ring[slot];
}

int logRingPos() { return g_ringPos; }
unsigned logLineCount() { return g_lineCount; }

void logSetNetworkSink(LogLineSink sink, void* context) {
    g_netSink = sink;
    g_netContext = context;
}
