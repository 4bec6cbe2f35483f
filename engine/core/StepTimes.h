// Where a long operation's time goes: named parts, each timed by a scope and
// added up across calls. A part started inside another pauses the outer one,
// so every part holds only its own time and the parts add up to the whole.
// The engine times its start-up this way and writes the table to the log;
// scripts/startup-times gathers it over several runs.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

class StepTimes {
  public:
    struct Part {
        std::string name;
        double ms = 0.0;
        int calls = 0;
    };

    // Forgets every part and starts the whole clock; parts are timed from now
    // on, on this thread alone (other threads' scopes count nothing).
    void reset();
    // Closes every open part and times nothing more until the next reset.
    void stop();
    // Milliseconds since reset.
    double elapsedMs() const;
    // The parts in the order they were first entered.
    const std::vector<Part>& parts() const { return parts_; }
    // A part's time so far (0 for a part never entered).
    double msOf(const char* name) const;

    // Enters and leaves a part; a scope (StepTimes::Scope) is the usual way.
    void enter(const char* name);
    void leave();
    // Whether a part is open (entered and not yet left).
    bool open() const { return !open_.empty(); }

    class Scope {
      public:
        Scope(StepTimes& times, const char* name) : times_(times) { times_.enter(name); }
        ~Scope() { times_.leave(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        StepTimes& times_;
    };

  private:
    using Clock = std::chrono::steady_clock;
    void charge(Clock::time_point now);
    size_t indexOf(const char* name);

    Clock::time_point start_ = Clock::now();
    Clock::time_point since_ = start_;
    std::vector<Part> parts_;
    std::vector<size_t> open_; // the parts entered and not yet left, innermost last
    bool running_ = false;
    std::thread::id owner_;
    bool counts() const { return running_ && std::this_thread::get_id() == owner_; }
};

// The engine's start-up times (one table per start).
StepTimes& startupTimes();
