#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tavro::render
{
/** Where the program talks to its user. */
struct Console
{
    std::function<void (const juce::String&)> printLine;  // standard output, one line at a time
    std::function<void (const juce::String&)> writeError; // standard error, text as given
    bool errorIsTerminal = false;                         // draw a progress bar on standard error
    std::function<bool()> interrupted;                    // asked between blocks; true stops the run
};

/** Exit codes of the program. */
enum ExitCode
{
    exitOk = 0,
    exitFileProblem = 1, // a file could not be read or written
    exitUsage = 2,       // a wrong option, setting or combination
    exitInterrupted = 130
};

/** The whole program: reads the arguments (without the program's name), does what they ask
    and returns the exit code. */
int runTavroRender (const juce::StringArray& arguments, const Console& console);
} // namespace tavro::render
