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

/** The options of one run, as given on the command line: syntax checked, meaning not yet
    (a preset name, a parameter assignment or a file is judged where it is used). */
struct CommandLine
{
    Task task = Task::help;

    juce::String input;        // render
    juce::String output;       // render
    juce::StringArray inputs;  // batch, in the order given
    juce::String outputFolder; // --out-dir DIR
    juce::String format;       // --format wav|flac (lower case), empty when not given
    std::optional<int> jobs;   // --jobs N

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

    bool wantsHelp = false;          // --help
    bool wantsVersion = false;       // --version
    bool wantsPresetList = false;    // --list-presets
    bool wantsParameterList = false; // --list-params
};

inline constexpr double defaultBpm = 120.0;
inline constexpr double maximumBpm = 999.0;
inline constexpr int maximumBlockSize = 65536;
inline constexpr int maximumJobs = 1024;

/** Reads the arguments (without the program name) with the option definitions that helpText()
    prints. On failure the result's message is a one-line explanation for the user. */
juce::Result parseCommandLine (const juce::StringArray& arguments, CommandLine& result);

/** A number that takes up the whole text and is finite; nothing for anything else. */
std::optional<double> parseNumber (const juce::String& text);

/** The text that --help prints. */
juce::String helpText();
} // namespace tavro::render
