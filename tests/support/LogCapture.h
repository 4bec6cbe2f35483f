#pragma once
// Reads back, from the ring, the lines logged since the capture was made.
#include "core/Log.h"

#include <string>
#include <vector>

class LogCapture {
  public:
    LogCapture() : mark_(logLineCount()) {}

    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        unsigned n = logLineCount() - mark_;
        if (n > LOG_RING_LINES) n = LOG_RING_LINES; // older lines are overwritten
        int first = (logRingPos() - static_cast<int>(n) + LOG_RING_LINES) % LOG_RING_LINES;
        for (unsigned i = 0; i < n; ++i)
            out.emplace_back(logRingLine((first + i) % LOG_RING_LINES));
        return out;
    }

  private:
    unsigned mark_;
};
