#pragma once
// Frame pacing of the Linux program: the driver's vertical sync where it
// paces the swaps, else a timer at the display's refresh rate; and the
// figures the on-screen display shows (frame time, CPU share).
#include <string>

class FramePacer {
  public:
    // refreshHz: the display's rate (60 when it says nothing); vsync: the
    // driver took swap interval 1.
    FramePacer(double refreshHz, bool vsync);
    // After a frame that ended at now (seconds, any steady clock): the time to
    // sleep before the next one. With vsync the swap waits; when the first
    // frames come much faster than the refresh rate, the sync has no effect
    // (a virtual display, a driver that ignores it) and the timer takes over.
    double afterFrame(double now);
    bool timed() const { return timed_; }
    double period() const { return period_; }

  private:
    static const int kProbeFrames = 30;
    double period_;
    bool timed_;
    int probed_ = 0;
    double probeStart_ = -1.0;
    double next_ = -1.0; // the timer's next deadline
};

// The process's share of the machine between two samples, and the OSD line.
class CpuShare {
  public:
    explicit CpuShare(int cores) : cores_(cores > 0 ? cores : 1) {}
    // cpuSeconds: the process's CPU time; wallSeconds: a steady clock. True
    // when a new figure was made (at most twice a second).
    bool sample(double cpuSeconds, double wallSeconds);
    double percent() const { return percent_; } // 0 to 100, of every core together
    // "16.7 ms  CPU 43% of 2 cores", from the smoothed frame time in seconds.
    std::string line(double frameTime) const;

  private:
    int cores_;
    double percent_ = 0.0;
    double cpu0_ = -1.0, wall0_ = -1.0;
};
