#include "tools/zelt/FramePacer.h"

#include <cmath>
#include <cstdio>

FramePacer::FramePacer(double refreshHz, bool vsync)
    : period_(1.0 / (std::isfinite(refreshHz) && refreshHz >= 20 && refreshHz <= 500 ? refreshHz : 60.0)),
      timed_(!vsync) {}

double FramePacer::afterFrame(double now) {
    if (!timed_) {
        if (probed_ == 0) probeStart_ = now;
        if (++probed_ <= kProbeFrames) return 0.0;
        // Swaps that wait for the display take about a period each.
        if (probed_ == kProbeFrames + 1 && now - probeStart_ < 0.7 * period_ * kProbeFrames) timed_ = true;
        if (!timed_) return 0.0;
    }
    // Deadlines a period apart; a frame that ends after its deadline is
    // followed at once, and the next deadline counts from there (no catching up).
    if (next_ < 0) next_ = now;
    next_ += period_;
    if (next_ <= now) {
        next_ = now;
        return 0.0;
    }
    return next_ - now;
}

bool CpuShare::sample(double cpuSeconds, double wallSeconds) {
    if (cpu0_ < 0) {
        cpu0_ = cpuSeconds;
        wall0_ = wallSeconds;
        return false;
    }
    const double wall = wallSeconds - wall0_;
    if (wall < 0.5) return false;
    percent_ = std::min(100.0, std::max(0.0, 100.0 * (cpuSeconds - cpu0_) / (wall * cores_)));
    cpu0_ = cpuSeconds;
    wall0_ = wallSeconds;
    return true;
}

std::string CpuShare::line(double frameTime) const {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f ms  CPU %.0f%% of %d core%s", frameTime * 1000.0, percent_, cores_,
                  cores_ == 1 ? "" : "s");
    return text;
}
