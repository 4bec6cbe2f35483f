#pragma once
// Nothing thrown inside a plug-in may reach the player: every export, interface
// method, window procedure, thread and callback runs its body through guarded().

// Runs f and returns its result, or `fallback` when it throws.
template <class R, class F> R guarded(R fallback, F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        return fallback;
    }
}

// Runs f, swallowing whatever it throws.
template <class F> void guardedVoid(F&& f) noexcept {
    try {
        f();
    } catch (...) {
    }
}
