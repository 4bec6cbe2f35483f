#include "ui/Console.h"

#include <cstring>

#include "core/Log.h"
#include "render/ZeltGl.h"
#include "script/Script.h"
#include "ui/UiDraw.h"
#include "ui/UserInterface.h"

static const char kUnit[] = "winConsole"; // the unit name in log lines, kept from its first release

namespace {
const float kScale = 0.033f; // 0.66 x the list's usual 0.05

int ringSlot(int slot) { return ((slot % LOG_RING_LINES) + LOG_RING_LINES) % LOG_RING_LINES; }
} // namespace

CConsole::CConsole(CUserInterface& ui)
    : CWindow(ui, CFrame(-1.0f, -0.75f, 2.0f, 1.5f, "Console",
                         "Type commands and press Enter to execute them. The Commands\nyou can type are "
                         "documented in a separate file")),
      log(-0.9f, -0.6f, 1.8f, 1.3f, kScale), input(-0.9f, -0.7f, 1.8f, 0.06f, kScale),
      logCount_(logLineCount()) {
    // The 256 newest entries of the ring, oldest first.
    const int pos = logRingPos();
    for (int i = 0; i < LINES; ++i)
        log.add(shownText(logRingLine(ringSlot(pos + LOG_RING_LINES - LINES + i))).c_str());
    log.selection = LINES - 1;
}

std::string CConsole::shownText(const char* logLine) {
    const char* gt = logLine ? std::strchr(logLine, '>') : nullptr;
    return gt ? gt + 1 : "";
}

// The lines written since the last update, in order and across the ring's
// end. The count of lines written (not only the ring position) is compared,
// so a burst of more than a whole ring between two frames still shows its
// newest 256 lines instead of nothing.
void CConsole::update() {
    const unsigned total = logLineCount();
    unsigned fresh = total - logCount_;
    logCount_ = total;
    if (fresh == 0) return;
    if (fresh > LINES) fresh = LINES;
    const int pos = logRingPos();
    for (unsigned i = 0; i < fresh; ++i)
        log.appendFull(
            shownText(logRingLine(ringSlot(pos - static_cast<int>(fresh) + static_cast<int>(i)))).c_str());
}

void CConsole::render(float f) {
    update();
    glTranslatef(f - 1.0f, 0.0f, 0.0f);
    frame.render(ui_.textures(), f);
    log.render(ui_.textures(), f);
    input.render(ui_.textures(), f);
}

void CConsole::key(int vk) {
    switch (vk) {
    case UI_KEY_RETURN: {
        const std::string text = input.text();
        logInfo(SRCPOS, "script <-", text.c_str());
        const std::string value = runEngineScript(text.c_str());
        logInfo(SRCPOS, "script ->", value.c_str());
        lastCommand = text;
        input.setText("");
        break;
    }
    case UI_KEY_F3:
        input.setText(lastCommand.c_str());
        break;
    default:
        log.key(vk);
        input.key(vk);
        break;
    }
}
