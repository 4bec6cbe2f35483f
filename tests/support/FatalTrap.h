#pragma once
// A test double for the OS seam's fatal path: the message box is recorded
// instead of shown, so a test can observe a fatal error (logFatal then throws
// FatalEnd) without a box waiting. Installed for the lifetime of the object.
#include "core/Log.h"
#include "core/Os.h"

#include <string>

class FatalTrap : public os::FatalSink {
  public:
    FatalTrap();
    ~FatalTrap() override;

    void messageBox(const char* caption, const char* text, os::BoxIcon icon) override;

    int boxes = 0;
    std::string caption, text;

  private:
    os::FatalSink* previous_;
};
