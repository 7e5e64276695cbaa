#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace tavro::render
{
namespace
{
    juce::Result fail (const juce::String& message) { return juce::Result::fail (message); }

    juce::String fromUtf8 (const std::string& text) { return juce::String::fromUTF8 (text.c_str(), (int) text.size()); }

    /** Thrown by an option's own check: the message is the whole explanation. */
    [[noreturn]] void refuse (const juce::String& message) { throw CLI::ValidationError (message.toStdString()); }

    std::optional<int> parseWholeNumber (const juce::String& text)
    {
        const auto number = parseNumber (text);

        if (! number || *number != std::floor (*number) || std::abs (*number) > 1.0e9)
            return std::nullopt;

        return (int) *number;
    }

    constexpr auto settingsGroup = "Settings (applied in this order)";
    constexpr auto transportGroup = "Transport (the host the effect sees)";
    constexpr auto outputGroup = "Output";
    constexpr auto batchGroup = "Many files (--out-dir)";
    constexpr auto otherGroup = "Other";

    /** Every option: its names, value, group, help text and check, in the order --help lists
        them. The checks run after the whole line is read, and each explains itself. */
    class Definitions
    {
    public:
        Definitions (CLI::App& appToFill, CommandLine& target)
            : app (appToFill)
            , o (target)
        {
            app.set_help_flag();
            app.allow_windows_style_options (false);
            app.positionals_at_end (false);

            value ("--preset", "NAME|NUMBER", settingsGroup, "start from a factory preset (number 1 to 36, see --list-presets)", [this] (const juce::String& v)
                   {
                       o.preset = v.trim();

                       if (o.preset.isEmpty())
                           refuse ("--preset needs a preset name or a number from 1 to 36"); });
            value ("--state", "FILE.tavro", settingsGroup, "start from a preset file saved by the plug-in or by --save-preset", [this] (const juce::String& v)
                   { o.stateFile = v; });

            app.add_option_function<std::vector<std::string>> (
                   "--set", [this] (const std::vector<std::string>& values)
                   {
                       for (const auto& text : values)
                       {
                           const auto v = fromUtf8 (text);

                           if (! v.containsChar ('=') || v.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
                               refuse ("--set needs id=value, for example --set volume=0.5 (got '" + v + "')");

                           o.assignments.add (v);
                       } },
                   "set one parameter in its own units, for example --set volume=0.6,\n"
                   "--set shape=SINE, --set rate=1/8, --set host=off (repeatable; see\n"
                   "--list-params for every ID, its range and its step)")
                ->type_name ("ID=VALUE")
                ->allow_extra_args (false)
                ->group (settingsGroup);

            value ("--bpm", "N", transportGroup, "host tempo in beats per minute (default 120); with --free, the\neffect's manual tempo", [this] (const juce::String& v)
                   {
                       const auto bpm = parseNumber (v);

                       if (! bpm || *bpm <= 0.0 || *bpm > maximumBpm)
                           refuse ("--bpm needs a tempo above 0 and up to " + juce::String (juce::roundToInt (maximumBpm)) + " beats per minute (got '" + v + "')");

                       o.bpm = *bpm; });
            value ("--start", "BEATS", transportGroup, "host position of the file's first sample, in beats (default 0)", [this] (const juce::String& v)
                   {
                       const auto beats = parseNumber (v);

                       if (! beats)
                           refuse ("--start needs a position in beats, for example --start 2.5 (got '" + v + "')");

                       o.startBeats = *beats; });
            flag ("--free", transportGroup, "run free at the manual tempo, host sync off", o.freeRunning);
            value ("--block", "N", transportGroup, "samples per processing block, 1 to 65536 (default 512)", [this] (const juce::String& v)
                   {
                       const auto size = parseWholeNumber (v);

                       if (! size || *size < 1 || *size > maximumBlockSize)
                           refuse ("--block needs a whole number of samples from 1 to " + juce::String (maximumBlockSize) + " (got '" + v + "')");

                       o.blockSize = *size; });

            flag ("--float", outputGroup, "write 32-bit float WAV (default: 24-bit integer)", o.floatOutput);
            value ("--bits", "16|24", outputGroup, "integer bit depth for WAV or FLAC (default 24)", [this] (const juce::String& v)
                   {
                       const auto bits = parseWholeNumber (v);

                       if (! bits || (*bits != 16 && *bits != 24))
                           refuse ("--bits takes 16 or 24 (for 32-bit float WAV use --float), got '" + v + "'");

                       o.bits = *bits; });
            value ("--plot", "FILE.png", outputGroup, "draw the input and output envelopes and one cycle of the movement\n(one INPUT OUTPUT only)", [this] (const juce::String& v)
                   { o.plotFile = v; });
            value ("--save-preset", "FILE", outputGroup, "also write the settings as a .tavro preset file for the plug-in", [this] (const juce::String& v)
                   { o.presetFile = v; });
            flag ("-y,--overwrite", outputGroup, "replace OUTPUT and the other written files if they exist", o.overwrite);
            flag ("-q,--quiet", outputGroup, "print nothing but errors", o.quiet);

            value ("--out-dir", "DIR", batchGroup, "render every INPUT into DIR under its own name, in parallel; DIR is\ncreated if missing", [this] (const juce::String& v)
                   {
                       o.outputFolder = v;

                       if (o.outputFolder.trim().isEmpty())
                           refuse ("--out-dir needs a folder to write into"); });
            value ("--format", "wav|flac", batchGroup, "the format of the files in DIR (default wav)", [this] (const juce::String& v)
                   {
                       o.format = v.trim().toLowerCase();

                       if (o.format != "wav" && o.format != "flac")
                           refuse ("--format takes wav or flac (got '" + v + "')"); });
            value ("--jobs", "N", batchGroup, "files rendered at once, 1 to " + juce::String (maximumJobs) + " (default: one per usable core)",
                   [this] (const juce::String& v)
                   {
                       const auto jobs = parseWholeNumber (v);

                       if (! jobs || *jobs < 1 || *jobs > maximumJobs)
                           refuse ("--jobs needs a whole number of files to render at once, from 1 to " + juce::String (maximumJobs) + " (got '" + v + "')");

                       o.jobs = *jobs;
                   });

            value ("--demo", "DIR", otherGroup, "synthesise a 128 BPM loop (kick and chord), render it through a preset\n(default Drop Pump) and write the dry loop, the result and a plot in DIR", [this] (const juce::String& v)
                   {
                       o.demoFolder = v;

                       if (o.demoFolder.trim().isEmpty())
                           refuse ("--demo needs a folder to write into"); });
            flag ("--list-presets", otherGroup, "print the factory presets with their numbers", o.wantsPresetList);
            flag ("--list-params", otherGroup, "print every parameter with its range, step and default", o.wantsParameterList);
            flag ("-V,--version", otherGroup, "print the version", o.wantsVersion);
            flag ("-h,--help", otherGroup, "print this help", o.wantsHelp);

            app.add_option ("files", files, "INPUT OUTPUT, or with --out-dir every INPUT");
        }

        std::vector<std::string> files;

    private:
        template <typename Check>
        void value (const char* names, const char* typeName, const char* group, const juce::String& description, Check check)
        {
            app.add_option_function<std::string> (
                   names, [check] (const std::string& text)
                   { check (fromUtf8 (text)); },
                   description.toStdString())
                ->type_name (typeName)
                ->multi_option_policy (CLI::MultiOptionPolicy::TakeLast)
                ->group (group);
        }

        void flag (const char* names, const char* group, const char* description, bool& target)
        {
            app.add_flag (names, target, description)->disable_flag_override()->group (group);
        }

        CLI::App& app;
        CommandLine& o;
    };

    /** CLI11's own complaints, said the way the program says everything else. */
    juce::String explain (const CLI::ParseError& error, const CLI::App& app)
    {
        const auto message = fromUtf8 (error.what());

        if (dynamic_cast<const CLI::ExtrasError*> (&error) != nullptr)
        {
            for (const auto& extra : app.remaining())
                if (extra.size() > 1 && extra[0] == '-')
                    return "unknown option '" + fromUtf8 (extra).upToFirstOccurrenceOf ("=", false, false) + "' (see --help)";
        }

        if (dynamic_cast<const CLI::ArgumentMismatch*> (&error) != nullptr)
        {
            // "--bpm: 1 required N missing", "free was given a disallowed flag override"
            if (message.endsWith (" missing"))
                return message.upToFirstOccurrenceOf (":", false, false) + " needs a value (see --help)";

            if (message.contains ("disallowed flag override"))
                return "--" + message.upToFirstOccurrenceOf (" ", false, false) + " takes no value";
        }

        if (dynamic_cast<const CLI::ValidationError*> (&error) != nullptr)
            return message;

        return message + " (see --help)";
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

            if (o.outputFolder.isNotEmpty())
                return fail ("--demo writes its own files: give no --out-dir");

            o.task = Task::demo;
            return juce::Result::ok();
        }

        if (o.outputFolder.isNotEmpty())
        {
            if (positional.isEmpty())
                return fail ("--out-dir needs at least one INPUT to render (see --help)");

            if (o.plotFile.isNotEmpty())
                return fail ("--plot draws one render: use it with INPUT OUTPUT, not with --out-dir");

            o.inputs = positional;
            o.task = Task::batch;
            return juce::Result::ok();
        }

        if (o.format.isNotEmpty())
            return fail ("--format sets the format of --out-dir's files; a single OUTPUT's extension sets its own");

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
            return fail ("one INPUT and one OUTPUT only: unexpected '" + positional[2] + "' (for many files use --out-dir DIR)");

        o.input = positional[0];
        o.output = positional[1];
        o.task = Task::render;
        return juce::Result::ok();
    }

    /** The help page: usage, what the program does, the option groups in the order defined,
        and the exit codes. */
    class HelpFormat final : public CLI::Formatter
    {
    public:
        HelpFormat() { column_width (24); }

        std::string make_help (const CLI::App* app, std::string, CLI::AppFormatMode) const override
        {
            std::ostringstream out;
            out << "Usage: tavro-render [options] INPUT OUTPUT\n"
                   "       tavro-render [options] --out-dir DIR INPUT...\n"
                   "       tavro-render [options] --save-preset FILE.tavro\n"
                   "       tavro-render [options] --demo DIR\n\n"
                << app->get_description() << "\n";

            for (const auto& group : app->get_groups())
            {
                const auto options = app->get_options ([&group] (const CLI::Option* option)
                                                       { return option->nonpositional() && option->get_group() == group; });

                if (options.empty())
                    continue;

                out << "\n"
                    << group << ":\n";

                for (const auto* option : options)
                    CLI::detail::format_help (out, make_option_name (option, false) + make_option_opts (option), option->get_description(), get_column_width());
            }

            out << "\n"
                << app->get_footer() << "\n";
            return out.str();
        }

        /** "--overwrite, -y": the long name first, as the user reads it. */
        std::string make_option_name (const CLI::Option* option, bool) const override
        {
            std::string names;

            for (const auto& name : option->get_lnames())
                names += (names.empty() ? "--" : ", --") + name;

            for (const auto& name : option->get_snames())
                names += (names.empty() ? "-" : ", -") + name;

            return names;
        }

        std::string make_option_opts (const CLI::Option* option) const override
        {
            return option->get_type_size() == 0 ? std::string() : " " + option->get_type_name();
        }
    };

    void describe (CLI::App& app)
    {
        app.description (
            "Runs the Halvorn TAVRO movement effect over audio files, as a host would, and writes the\n"
            "results. Reads WAV, AIFF, FLAC and Ogg Vorbis, mono or stereo; writes WAV or FLAC at the\n"
            "input's sample rate and channel layout, chosen by OUTPUT's extension or by --format.\n"
            "With --out-dir, every INPUT becomes DIR/NAME.wav (or .flac), several files at once,\n"
            "each exactly as a single run makes it.");
        app.footer (
            "Exit status: 0 done, 1 a file could not be read or written (with --out-dir: any file),\n"
            "2 a wrong option or setting, 130 interrupted. Nothing is left behind by a render that\n"
            "does not finish: files are written under temporary names and moved into place at the end;\n"
            "an INPUT is never overwritten, and with --out-dir every output name is checked before the\n"
            "first file starts.");
        app.formatter (std::make_shared<HelpFormat>());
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
    CLI::App app;
    Definitions definitions (app, options);
    describe (app);

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed;

    for (int i = arguments.size(); --i >= 0;)
        reversed.push_back (arguments[i].toStdString());

    try
    {
        app.parse (reversed);
    }
    catch (const CLI::ParseError& error)
    {
        return fail (explain (error, app));
    }

    juce::StringArray positional;

    for (const auto& file : definitions.files)
        positional.add (fromUtf8 (file));

    if (const auto outcome = chooseTask (options, positional); outcome.failed())
        return outcome;

    result = options;
    return juce::Result::ok();
}

juce::String helpText()
{
    CommandLine unused;
    CLI::App app;
    Definitions definitions (app, unused);
    describe (app);
    return fromUtf8 (app.help());
}
} // namespace tavro::render
