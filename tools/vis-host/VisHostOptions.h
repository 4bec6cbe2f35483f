#pragma once
// The stand-in Winamp host's command line (portable, so the rules are tested
// on both builds):
//
//   vis-host [--plugin PATH] [--wav FILE] [--seconds S] [--keys T:KEY,...]
//            [--type T:TEXT]... [--grab T:FILE.bmp,...] [--title "Artist - Title"]
//            [--stats T,...] [--answer-boxes S] [--restart PREFS]
#include <string>
#include <vector>

// A key pressed and released in the visualization's window at a moment of the
// run, or (key 0) a text typed there as character messages.
// A moment is T seconds after playback started, or (written "Nf") the N-th
// Render call returned: a key pressed by frames falls on the same picture on
// a loaded machine as on an idle one.
struct VisKeyPress {
    double at = 0;   // seconds after playback started
    long frame = -1; // >= 0: after this many Render calls instead
    int key = 0;     // virtual-key code; 0 for typed text
    std::string name;
    std::string text; // typed text (key 0)
};

// A picture of the visualization's window taken by the host.
struct VisGrab {
    double at = 0;
    std::string file;
    long frame = -1; // >= 0: after this many Render calls instead
};

struct VisHostOptions {
    std::string plugin;  // empty: the installation tree's vis_Zelt.dll
    std::string wav;     // empty: the installation's demo music, or silence
    double seconds = -1; // < 0: until the music ends (silence: until the visualization ends)
    long frames = -1;    // >= 0: end after this many Render calls (and at --seconds at the latest)
    std::vector<VisKeyPress> keys;
    std::vector<VisGrab> grabs;
    std::string title;         // "Artist - Title" in the main window's caption
    std::vector<double> stats; // moments to print the process's memory and handles
    double answerBoxes = -1;   // >= 0: message boxes are answered after this many seconds
    std::string restart;       // a preferences file: start the visualization again with it
    bool help = false;
};

extern const char kVisHostUsage[];

// Reads the arguments (without the program name). False with a message on a usage error.
bool parseVisHostOptions(const std::vector<std::string>& args, VisHostOptions& options, std::string& error);

// The virtual-key code for a name: VK_ names of the keys a visualization is
// driven with (VK_F1..VK_F24, VK_RETURN, VK_SPACE, arrows...), or one letter or
// digit (letters in either case). -1 for anything else.
int virtualKeyCode(const std::string& name);
