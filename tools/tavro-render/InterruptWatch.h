#pragma once

#include <atomic>

namespace tavro::render
{
/** Turns Ctrl-C (and termination and hang-up requests) into a question the program asks while
    its workers run, so that an interrupted run can end them and remove its unfinished files
    before it exits. While an InterruptWatch exists, those signals are held back instead of
    ending the process; make it first thing in main, before any thread or worker starts, so
    that all of them hold the signals back (the workers are ended by the program). */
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
