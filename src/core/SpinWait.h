// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Waits a moment in a loop, for work another thread finishes within
// microseconds: putting a thread to sleep and waking it costs more than
// that. Each turn tells the processor that the thread is only waiting.
namespace SpinWait {

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Tries done() up to turns times, relaxing between; true once it holds.
template<typename Done>
bool briefly(int turns, Done done)
{
    for (int i = 0; i < turns; ++i) {
        if (done())
            return true;
        relax();
    }
    return done();
}

} // namespace SpinWait
