#pragma once
// The console: the engine's recent log lines, kept up to date while it is
// open, and an input line whose text Enter runs as a command script. The line
// and its value are logged ("script <-", "script ->"), so they appear in the
// console itself.
#include <string>

#include "ui/Panels.h"

class CConsole : public CWindow {
  public:
    enum { LINES = 256 };
    explicit CConsole(CUserInterface& ui);

    void render(float f) override;
    void key(int vk) override;
    void onChar(char c) override { input.onChar(c); }

    // Brings the list up to date with the log (render does this first).
    void update();

    // What the console shows of a log line: the text after its first ">",
    // or nothing for a line without one.
    static std::string shownText(const char* logLine);

    CTextList log;
    CEditLine input;
    std::string lastCommand;

  private:
    unsigned logCount_; // the log's line count when the list was last brought up to date
};
