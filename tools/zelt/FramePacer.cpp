#include "tools/zelt/FramePacer.h"

#include <algorithm>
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
    if (next_ < 0 || now - next_ > period_) next_ = now; // the first frame, or one that ran long
    next_ += period_;
    return std::max(0.0, next_ - now);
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
