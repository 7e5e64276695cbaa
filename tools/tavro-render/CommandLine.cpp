#include "CommandLine.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace tavro::render
{
namespace
{
    using Handler = std::function<juce::Result (CommandLine&, const juce::String& value)>;

    struct Option
    {
        const char* name;  // long form, with the leading "--"
        const char* alias; // short form or nullptr
        bool takesValue;
        Handler handle;
    };

    juce::Result fail (const juce::String& message) { return juce::Result::fail (message); }

    juce::Result flag (bool& target)
    {
        target = true;
        return juce::Result::ok();
    }

    std::optional<int> parseWholeNumber (const juce::String& text)
    {
        const auto number = parseNumber (text);

        if (! number || *number != std::floor (*number) || std::abs (*number) > 1.0e9)
            return std::nullopt;

        return (int) *number;
    }

    const std::vector<Option>& knownOptions()
    {
        static const std::vector<Option> options {
            { "--preset", nullptr, true, [] (CommandLine& o, const juce::String& v)
              {
                  o.preset = v.trim();
                  return o.preset.isEmpty() ? fail ("--preset needs a preset name or a number from 1 to 36") : juce::Result::ok();
              } },
            { "--state", nullptr, true, [] (CommandLine& o, const juce::String& v)
              {
                  o.stateFile = v;
                  return juce::Result::ok();
              } },
            { "--set", nullptr, true, [] (CommandLine& o, const juce::String& v)
              {
                  if (! v.containsChar ('=') || v.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
                      return fail ("--set needs id=value, for example --set volume=0.5 (got '" + v + "')");

                  o.assignments.add (v);
                  return juce::Result::ok();
              } },
            { "--bpm", nullptr, true, [] (CommandLine& o, const juce::String& v)
              {
                  const auto bpm = parseNumber (v);

                  if (! bpm || *bpm <= 0.0 || *bpm > maximumBpm)
                      return fail ("--bpm needs a tempo above 0 and up to " + juce::String (juce::roundToInt (maximumBpm)) + " beats per minute (got '" + v + "')");

                  o.bpm = *bpm;
                  return juce::Result::ok();
              } },
            { "--start", nullptr, true, [] (CommandLine& o, const juce::String& v)
              {
                  const auto beats = parseNumber (v);

                  if (! beats)
                      return fail ("--start needs a position in beats, for example --start 2.5 (got '" + v + "')");

                  o.startBeats = *beats;
                  return juce::Result::ok();
              } },
            { "--free", nullptr, false, [] (CommandLine& o, const juce::String&)
              { return flag (o.freeRunning); } },
            { "--block", nullptr, true, [] (CommandLine& o, const juce::String& v)
              {
                  const auto size = parseWholeNumber (v);

                  if (! size || *size < 1 || *size > maximumBlockSize)
                      return fail ("--block needs a whole number of samples from 1 to " + juce::String (maximumBlockSize) + " (got '" + v + "')");

                  o.blockSize = *size;
                  return juce::Result::ok();
              } },
            { "--plot", nullptr, true, [] (CommandLine& o, const juce::String& v)
              {
                  o.plotFile = v;
                  return juce::Result::ok();
              } },
            { "--save-preset", nullptr, true, [] (CommandLine& o, const juce::String& v)
              {
                  o.presetFile = v;
                  return juce::Result::ok();
              } },
            { "--demo", nullptr, true, [] (CommandLine& o, const juce::String& v)
              {
                  o.demoFolder = v;
                  return o.demoFolder.trim().isEmpty() ? fail ("--demo needs a folder to write into") : juce::Result::ok();
              } },
            { "--bits", nullptr, true, [] (CommandLine& o, const juce::String& v)
              {
                  const auto bits = parseWholeNumber (v);

                  if (! bits || (*bits != 16 && *bits != 24))
                      return fail ("--bits takes 16 or 24 (for 32-bit float WAV use --float), got '" + v + "'");

                  o.bits = *bits;
                  return juce::Result::ok();
              } },
            { "--float", nullptr, false, [] (CommandLine& o, const juce::String&)
              { return flag (o.floatOutput); } },
            { "--overwrite", "-y", false, [] (CommandLine& o, const juce::String&)
              { return flag (o.overwrite); } },
            { "--quiet", "-q", false, [] (CommandLine& o, const juce::String&)
              { return flag (o.quiet); } },
            { "--list-presets", nullptr, false, [] (CommandLine& o, const juce::String&)
              { return flag (o.wantsPresetList); } },
            { "--list-params", nullptr, false, [] (CommandLine& o, const juce::String&)
              { return flag (o.wantsParameterList); } },
            { "--help", "-h", false, [] (CommandLine& o, const juce::String&)
              { return flag (o.wantsHelp); } },
            { "--version", "-V", false, [] (CommandLine& o, const juce::String&)
              { return flag (o.wantsVersion); } },
        };

        return options;
    }

    const Option* findOption (const juce::String& name)
    {
        for (const auto& option : knownOptions())
            if (name == option.name || (option.alias != nullptr && name == option.alias))
                return &option;

        return nullptr;
    }

    bool looksLikeOption (const juce::String& argument)
    {
        return argument.length() > 1 && argument[0] == '-' && ! parseNumber (argument).has_value();
    }

    juce::Result chooseTask (CommandLine& o, const juce::StringArray& positional)
    {
        // The options that answer a question need no files, and --help wins over all of them.
        if (o.wantsHelp || o.wantsVersion || o.wantsParameterList || o.wantsPresetList)
        {
            o.task = o.wantsHelp            ? Task::help
                     : o.wantsVersion       ? Task::version
                     : o.wantsParameterList ? Task::listParams
                                            : Task::listPresets;
            return juce::Result::ok();
        }

        if (o.preset.isNotEmpty() && o.stateFile.isNotEmpty())
            return fail ("--preset and --state both set every parameter: give one of them");

        if (o.floatOutput && o.bits)
            return fail ("--float and --bits exclude each other: --float writes 32-bit float WAV, --bits 16 or 24 integers");

        if (o.demoFolder.isNotEmpty())
        {
            if (! positional.isEmpty())
                return fail ("--demo writes its own files: give no INPUT or OUTPUT (got '" + positional[0] + "')");

            o.task = Task::demo;
            return juce::Result::ok();
        }

        if (positional.isEmpty())
        {
            if (o.presetFile.isNotEmpty() && o.plotFile.isEmpty())
            {
                o.task = Task::savePreset;
                return juce::Result::ok();
            }

            return fail ("missing INPUT and OUTPUT (see --help)");
        }

        if (positional.size() == 1)
            return fail ("missing OUTPUT after '" + positional[0] + "' (see --help)");

        if (positional.size() > 2)
            return fail ("one INPUT and one OUTPUT only: unexpected '" + positional[2] + "'");

        o.input = positional[0];
        o.output = positional[1];
        o.task = Task::render;
        return juce::Result::ok();
    }
} // namespace

std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return std::nullopt;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const auto value = std::strtod (utf8.c_str(), &end);

    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

juce::Result parseCommandLine (const juce::StringArray& arguments, CommandLine& result)
{
    CommandLine options;
    juce::StringArray positional;
    bool onlyPositionalFromHere = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto argument = arguments[i];

        if (onlyPositionalFromHere || ! looksLikeOption (argument))
        {
            positional.add (argument);
            continue;
        }

        if (argument == "--")
        {
            onlyPositionalFromHere = true;
            continue;
        }

        const bool hasInlineValue = argument.startsWith ("--") && argument.containsChar ('=');
        const auto name = hasInlineValue ? argument.upToFirstOccurrenceOf ("=", false, false) : argument;
        const auto* option = findOption (name);

        if (option == nullptr)
            return fail ("unknown option '" + name + "' (see --help)");

        juce::String value;

        if (option->takesValue)
        {
            if (hasInlineValue)
                value = argument.fromFirstOccurrenceOf ("=", false, false);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                return fail (juce::String (option->name) + " needs a value (see --help)");
        }
        else if (hasInlineValue)
        {
            return fail (juce::String (option->name) + " takes no value");
        }

        if (const auto outcome = option->handle (options, value); outcome.failed())
            return outcome;
    }

    if (const auto outcome = chooseTask (options, positional); outcome.failed())
        return outcome;

    result = options;
    return juce::Result::ok();
}

juce::String helpText()
{
    return R"(Usage: tavro-render [options] INPUT OUTPUT
       tavro-render [options] --save-preset FILE.tavro
       tavro-render [options] --demo DIR

Runs the Halvorn TAVRO movement effect over an audio file, as a host would, and writes the
result. Reads WAV, AIFF, FLAC and Ogg Vorbis, mono or stereo; writes WAV or FLAC, chosen by
OUTPUT's extension, at the input's sample rate and channel layout.

Settings (applied in this order):
  --preset NAME|NUMBER  start from a factory preset (number 1 to 36, see --list-presets)
  --state FILE.tavro    start from a preset file saved by the plug-in or by --save-preset
  --set ID=VALUE        set one parameter in its own units, for example --set volume=0.6,
                        --set shape=SINE, --set rate=1/8, --set host=off (repeatable; see
                        --list-params for every ID, its range and its step)

Transport (the host the effect sees):
  --bpm N               host tempo in beats per minute (default 120); with --free, the
                        effect's manual tempo
  --start BEATS         host position of the file's first sample, in beats (default 0)
  --free                run free at the manual tempo, host sync off
  --block N             samples per processing block, 1 to 65536 (default 512)

Output:
  --float               write 32-bit float WAV (default: 24-bit integer)
  --bits 16|24          integer bit depth for WAV or FLAC (default 24)
  --plot FILE.png       draw the input and output envelopes and one cycle of the movement
  --save-preset FILE    also write the settings as a .tavro preset file for the plug-in
  --overwrite, -y       replace OUTPUT and the other written files if they exist
  --quiet, -q           print nothing but errors

Other:
  --demo DIR            synthesise a 128 BPM loop (kick and chord), render it through a preset
                        (default Drop Pump) and write the dry loop, the result and a plot in DIR
  --list-presets        print the factory presets with their numbers
  --list-params         print every parameter with its range, step and default
  --version, -V         print the version
  --help, -h            print this help

Exit status: 0 done, 1 a file could not be read or written, 2 a wrong option or setting,
130 interrupted. Nothing is left behind by a run that does not finish: files are written
under temporary names and moved into place at the end; INPUT is never overwritten.
)";
}
} // namespace tavro::render
