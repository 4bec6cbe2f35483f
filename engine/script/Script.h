#pragma once
// The command-script interpreter. Every value is a text; a line is a sequence
// of segments split at top-level ';', each a bracketed constant ("[text]"), a
// call ("name(arg,arg)") or a variable name. Errors are warnings in the log and
// the part in error evaluates to "?": evaluation never fails outright.
//
// Texts handed out by the interpreter and by command functions are allocated
// with std::malloc and released with std::free (CScript::freeText).
#include "core/StrMap.h"

#include <string>

class CScript;
class CSettings;
class ScriptHost;
struct DataPaths;

// A command function receives the interpreter and the call vector: slot 0 is
// the name as written, slots 1..n the evaluated arguments, then a null slot.
// It returns a malloc'd text (ownership passes to the interpreter) or null for
// failure. It must not keep or free the call vector.
typedef char* (*ScriptCommandFn)(CScript& script, char** argv);

class CScript {
  public:
    enum {
        NAME_MAX = 63,     // longer command names are cut when added and never found
        ARG_MAX = 63,      // arguments per call; a call with more is refused
        DETAIL_MAX = 2047, // the written-out call in "NULL RETURNED"
        DEPTH_MAX = 100,   // nested evaluations before "TOO DEEP"
        WHILE_MAX = 5000,  // body runs of one `while`
    };

    // An empty registry and variables, then the whole command library.
    CScript();
    ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // Registers a command in front of the others, so it shadows an earlier
    // registration of the same name.
    void addCommand(const char* name, ScriptCommandFn fn);
    // The function a call of this name runs now (any letter case), or null.
    ScriptCommandFn command(const char* name) const {
        bool found;
        return find(name, found);
    }

    // Evaluates a whole line. The text is trimmed in place; the result is a
    // new malloc'd text, never null. A null text raises an assertion failure.
    char* evaluate(char* text);
    // Runs one call vector (used by evaluate).
    char* execute(char** argv);
    // Evaluates a copy of the text and returns the value.
    std::string run(const char* text);

    static void freeText(char* text);
    static char* newText(const char* text);
    static char* newText(const std::string& text);

    StrMap& variables() { return variables_; }

    // Lines that came over the network (telnet, the console page, a page's
    // script lines) run inside a NetworkLine. While one is open the commands
    // refuse to change the preferences that open the server or run later as
    // local lines ("network/", "key/"), and screenshot names must stay inside
    // the data folder, so a peer on the allow list cannot open the server to
    // others or write files elsewhere.
    class NetworkLine {
      public:
        explicit NetworkLine(CScript& script) : script_(script) { ++script_.networkDepth_; }
        ~NetworkLine() { --script_.networkDepth_; }
        NetworkLine(const NetworkLine&) = delete;
        NetworkLine& operator=(const NetworkLine&) = delete;

      private:
        CScript& script_;
    };
    bool fromNetwork() const { return networkDepth_ > 0; }

    // The rest of the engine as the scene, screen and request commands see it
    // (null: those commands fail). Not owned.
    void setHost(ScriptHost* host) { host_ = host; }
    ScriptHost* host() const { return host_; }

    // What the preference and file commands use, given where the interpreter
    // is made. Not owned. The preferences: null makes the preference commands
    // fail. The installation's paths: loadfile reads the data folder,
    // miniscreenshot writes under the web root; null reads as empty paths.
    void setSettings(CSettings* settings) { settings_ = settings; }
    CSettings* settings() const { return settings_; }
    void setPaths(const DataPaths* paths) { paths_ = paths; }
    const std::string& dataDir() const;
    const std::string& webRoot() const;

  private:
    struct Entry;
    char* evaluateSegment(char* text);
    char* evaluateCall(char* text, char* paren);
    ScriptCommandFn find(const char* name, bool& found) const;

    Entry* registry_ = nullptr;
    StrMap variables_;
    ScriptHost* host_ = nullptr;
    CSettings* settings_ = nullptr;
    const DataPaths* paths_ = nullptr;
    int depth_ = 0;
    int networkDepth_ = 0; // open NetworkLine scopes
};

// Runs a line with the engine's interpreter (engine().script) and returns its
// value: "?" when there is none (scene init and module start run before it is
// created, module kill after it is destroyed) or the text is null. Never
// throws: an exception of the interpreter is a warning and "?". The engine's
// start-up and zeltc's main connect the scene language's `script` native to it
// (setScriptLineRunner); linking this library alone connects nothing.
std::string runEngineScript(const char* text) noexcept;
