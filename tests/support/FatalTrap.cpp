/*
 * Swaps itself in as the fatal sink for its lifetime, restoring the previous one, and records
 * message boxes instead of showing them.
 */
#include "tests/support/FatalTrap.h"

FatalTrap::FatalTrap() : previous_(os::setFatalSink(this)) {}
FatalTrap::~FatalTrap() { os::setFatalSink(previous_); }

void FatalTrap::messageBox(const char* c, const char* t, os::BoxIcon) {
    ++boxes;
    caption = c;
    text = t;
}
