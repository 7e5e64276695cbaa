#include "InterruptWatch.h"
#include "RenderApp.h"
#include "RenderJob.h"

#include <juce_events/juce_events.h>

#include <cstring>
#include <iostream>
#include <unistd.h>

int main (int argc, char* argv[])
{
    // A worker process that renders one file for the program that started it (JobPool.h).
    if (argc == 3 && std::strcmp (argv[1], tavro::render::workerArgument) == 0)
        return tavro::render::runJobWorker (argv[2]);

    // First, before anything starts a thread: Ctrl-C becomes a question the render asks.
    tavro::render::InterruptWatch interrupts;
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    tavro::render::Console console;
    console.printLine = [] (const juce::String& line)
    { std::cout << line << std::endl; };
    console.writeError = [] (const juce::String& text)
    { std::cerr << text << std::flush; };
    console.errorIsTerminal = isatty (STDERR_FILENO) != 0;
    console.interrupted = [&interrupts]
    { return interrupts.interrupted(); };

    return tavro::render::runTavroRender (arguments, console);
}
