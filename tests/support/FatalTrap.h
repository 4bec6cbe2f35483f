#pragma once
// A test double for the OS seam's fatal path: the message box is recorded and
// the process exit becomes a FatalExit exception, so a test can observe a fatal
// error without dying. Installed for the lifetime of the object.
#include "core/Os.h"

#include <string>

struct FatalExit {
    int code;
};

class FatalTrap : public os::FatalSink {
  public:
    FatalTrap();
    ~FatalTrap() override;

    void messageBox(const char* caption, const char* text, os::BoxIcon icon) override;
    [[noreturn]] void exitProcess(int code) override;

    int boxes = 0;
    std::string caption, text;

  private:
    os::FatalSink* previous_;
};
