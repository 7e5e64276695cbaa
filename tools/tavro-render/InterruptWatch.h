#pragma once

#include <atomic>

namespace tavro::render
{
/** Turns Ctrl-C (and termination and hang-up requests) into a question the render asks between
    blocks, so that an interrupted run can remove its unfinished files before it exits. While an
    InterruptWatch exists, those signals are held back instead of ending the process; make it
    first thing in main, before any thread starts, so that every thread holds them back. */
class InterruptWatch
{
public:
    InterruptWatch();
    ~InterruptWatch();

    /** True once a signal has arrived (it is consumed). Cheap enough to ask every block, and
        safe to ask from several threads at once. */
    bool interrupted();

    InterruptWatch (const InterruptWatch&) = delete;
    InterruptWatch& operator= (const InterruptWatch&) = delete;

private:
    std::atomic<bool> caught { false };
    std::atomic<unsigned int> lastChecked { 0 };
    bool active = false;
};
} // namespace tavro::render
