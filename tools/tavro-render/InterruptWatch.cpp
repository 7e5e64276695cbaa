#include "InterruptWatch.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <ctime>

namespace tavro::render
{
namespace
{
    sigset_t watchedSignals()
    {
        sigset_t set;
        sigemptyset (&set);
        sigaddset (&set, SIGINT);
        sigaddset (&set, SIGTERM);
        sigaddset (&set, SIGHUP);
        return set;
    }
} // namespace

InterruptWatch::InterruptWatch()
{
    const auto set = watchedSignals();
    active = pthread_sigmask (SIG_BLOCK, &set, nullptr) == 0;
}

InterruptWatch::~InterruptWatch()
{
    if (active)
    {
        const auto set = watchedSignals();
        pthread_sigmask (SIG_UNBLOCK, &set, nullptr);
    }
}

bool InterruptWatch::interrupted()
{
    if (caught.load() || ! active)
        return caught.load();

    // Asking the kernel costs a system call: at most every 20 ms, by whichever thread asks first.
    const auto now = juce::Time::getMillisecondCounter();
    auto last = lastChecked.load();

    if (now - last < 20 || ! lastChecked.compare_exchange_strong (last, now))
        return caught.load();

    // Takes a pending signal if there is one, without waiting for any.
    const auto set = watchedSignals();
    const timespec noWait { 0, 0 };

    if (sigtimedwait (&set, nullptr, &noWait) > 0)
        caught.store (true);

    return caught.load();
}
} // namespace tavro::render
