/*
 * Splits elapsed time among nested parts: enter and leave first charge the time since the last
 * change to the innermost open part, then push or pop. Entering A at 0 ms, B at 3, leaving B at 5
 * and A at 9 gives A 7 ms and B 2. Nothing counts unless running and on the thread that called
 * reset.
 */
#include "core/StepTimes.h"

#include <cstring>

void StepTimes::reset() {
    start_ = since_ = Clock::now();
    parts_.clear();
    open_.clear();
    running_ = true;
    owner_ = std::this_thread::get_id();
}

void StepTimes::stop() {
    if (!counts()) return;
    // Each leave charges the innermost part up to now before closing it.
    while (!open_.empty())
        leave();
    running_ = false;
}

double StepTimes::elapsedMs() const {
    return std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
}

double StepTimes::msOf(const char* name) const {
    for (const Part& p : parts_)
        if (p.name == name) return p.ms;
    return 0.0;
}

// The time since the last change goes to the innermost open part.
void StepTimes::charge(Clock::time_point now) {
    if (!open_.empty())
        parts_[open_.back()].ms += std::chrono::duration<double, std::milli>(now - since_).count();
    since_ = now;
}

size_t StepTimes::indexOf(const char* name) {
    for (size_t i = 0; i < parts_.size(); ++i)
        if (std::strcmp(parts_[i].name.c_str(), name) == 0) return i;
    // A name seen before reuses its entry, so repeated scopes add up time and calls.
    parts_.push_back(Part{name, 0.0, 0});
    return parts_.size() - 1;
}

void StepTimes::enter(const char* name) {
    if (!counts()) return;
    charge(Clock::now());
    const size_t i = indexOf(name);
    ++parts_[i].calls;
    open_.push_back(i);
}

void StepTimes::leave() {
    if (!counts() || open_.empty()) return;
    charge(Clock::now());
    open_.pop_back();
}

StepTimes& startupTimes() {
    static StepTimes times;
    return times;
}
