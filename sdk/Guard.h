#pragma once
// Nothing thrown inside a plug-in or a module library may reach the player or
// the engine: every export, interface method, window procedure, thread,
// callback and module function runs its body through guarded(). (The engine's
// own entry points use guardedLogged, the same with a log line.)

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
