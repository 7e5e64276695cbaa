#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tavro::render
{
/** What one run of the program is asked to do. */
enum class Task
{
    render,      // INPUT OUTPUT: process a file
    batch,       // --out-dir DIR INPUT...: process many files into a folder
    savePreset,  // no audio: only write --save-preset
    demo,        // --demo DIR
    listPresets, // --list-presets
    listParams,  // --list-params
    help,        // --help
    version      // --version
};

/** The options of one run, as given on the command line: ranges, choices and combinations
    checked by CLI11 as it reads them; the meaning (a preset name, a parameter assignment, a
    file) is judged where it is used. */
struct CommandLine
{
    Task task = Task::help;

    juce::StringArray files;     // INPUT OUTPUT, or with --out-dir every INPUT, in the order given
    juce::String outputFolder;   // --out-dir DIR
    juce::String format = "wav"; // --format wav|flac (lower case)
    std::optional<int> jobs;     // --jobs N

    juce::String preset;           // name or number 1..36, empty when not given
    juce::String stateFile;        // --state FILE.tavro
    juce::StringArray assignments; // --set id=value, in the order given

    std::optional<double> bpm; // --bpm
    double startBeats = 0.0;   // --start
    bool freeRunning = false;  // --free
    int blockSize = 512;       // --block

    juce::String plotFile;    // --plot FILE.png
    juce::String presetFile;  // --save-preset FILE.tavro
    juce::String demoFolder;  // --demo DIR
    std::optional<int> bits;  // --bits 16|24
    bool floatOutput = false; // --float
    bool overwrite = false;   // --overwrite
    bool quiet = false;       // --quiet
};

inline constexpr double defaultBpm = 120.0;

/** Reads the arguments (without the program name) with the option definitions that helpText()
    prints. On failure the result's message is a one-line explanation for the user. */
juce::Result parseCommandLine (const juce::StringArray& arguments, CommandLine& result);

/** The text that --help prints. */
juce::String helpText();
} // namespace tavro::render
