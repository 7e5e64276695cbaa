#include "CommandLine.h"

#include "state/NumberText.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <functional>
#include <sstream>

namespace tavro::render
{
namespace
{
    juce::String fromUtf8 (const std::string& text) { return juce::String::fromUTF8 (text.c_str(), (int) text.size()); }

    /** A number, read as the product reads numbers whatever the locale, that an option takes
        when it passes the test; CLI11's message names the option, then what it takes. */
    CLI::Validator number (const std::string& takes, std::function<bool (double)> fits)
    {
        return CLI::Validator (
            [takes, fits] (std::string& text)
            {
                const auto value = tavro::parseNumber (text.c_str());
                return value && std::isfinite (*value) && fits (*value) ? std::string() : "takes " + takes + ", got '" + text + "'";
            },
            {});
    }

    bool whole (double value) { return value == std::floor (value); }

    /** A text that is not empty, or only white space. */
    CLI::Validator something (const std::string& takes)
    {
        return CLI::Validator ([takes] (std::string& text)
                               { return fromUtf8 (text).trim().isEmpty() ? "takes " + takes : std::string(); },
                               {});
    }

    double numberIn (const std::string& text) { return tavro::parseNumber (text.c_str()).value_or (0.0); }

    constexpr auto settingsGroup = "Settings (applied in this order)";
    constexpr auto transportGroup = "Transport (the host the effect sees)";
    constexpr auto outputGroup = "Output";
    constexpr auto batchGroup = "Many files (--out-dir)";
    constexpr auto otherGroup = "Other";

    constexpr double maximumBpm = 999.0;
    constexpr int maximumBlockSize = 65536;
    constexpr int maximumJobs = 1024;

    /** Every option, in the order --help lists them, with its checks and the combinations it
        excludes or needs. Values stay text until the checks have passed. */
    struct Definitions
    {
        explicit Definitions (CLI::App& app)
        {
            app.set_help_flag();
            app.allow_windows_style_options (false);
            app.positionals_at_end (false);
            app.option_defaults()->multi_option_policy (CLI::MultiOptionPolicy::TakeLast);

            const auto value = [&app] (const char* names, std::string& target, const char* typeName, const char* group, const std::string& description)
            { return app.add_option (names, target, description)->type_name (typeName)->group (group); };
            const auto flag = [&app] (const char* names, bool& target, const char* group, const char* description)
            { return app.add_flag (names, target, description)->disable_flag_override()->group (group); };

            auto* presetOption = value ("--preset", preset, "NAME|NUMBER", settingsGroup, "start from a factory preset (number 1 to 36, see --list-presets)")
                                     ->check (something ("a preset name or a number from 1 to 36"));
            auto* stateOption = value ("--state", state, "FILE.tavro", settingsGroup, "start from a preset file saved by the plug-in or by --save-preset");
            presetOption->excludes (stateOption);

            app.add_option ("--set", assignments,
                            "set one parameter in its own units, for example --set volume=0.6,\n"
                            "--set shape=SINE, --set rate=1/8, --set host=off (repeatable; see\n"
                            "--list-params for every ID, its range and its step)")
                ->type_name ("ID=VALUE")
                ->allow_extra_args (false)
                ->multi_option_policy (CLI::MultiOptionPolicy::TakeAll)
                ->group (settingsGroup)
                ->check (CLI::Validator (
                    [] (std::string& text)
                    {
                        const auto id = fromUtf8 (text).upToFirstOccurrenceOf ("=", false, false).trim();
                        return text.find ('=') == std::string::npos || id.isEmpty() ? "takes id=value, for example --set volume=0.5, got '" + text + "'" : std::string();
                    },
                    {}));

            value ("--bpm", bpm, "N", transportGroup, "host tempo in beats per minute (default 120); with --free, the\neffect's manual tempo")
                ->check (number ("a tempo above 0 and up to 999 beats per minute", [] (double v)
                                 { return v > 0.0 && v <= maximumBpm; }));
            value ("--start", start, "BEATS", transportGroup, "host position of the file's first sample, in beats (default 0)")
                ->check (number ("a position in beats, for example 2.5", [] (double)
                                 { return true; }));
            flag ("--free", freeRunning, transportGroup, "run free at the manual tempo, host sync off");
            value ("--block", block, "N", transportGroup, "samples per processing block, 1 to 65536 (default 512)")
                ->check (number ("a whole number of samples from 1 to 65536", [] (double v)
                                 { return whole (v) && v >= 1.0 && v <= maximumBlockSize; }));

            auto* floatOption = flag ("--float", floatOutput, outputGroup, "write 32-bit float WAV (default: 24-bit integer)");
            value ("--bits", bits, "16|24", outputGroup, "integer bit depth for WAV or FLAC (default 24)")
                ->check (CLI::IsMember ({ "16", "24" }).description ({}))
                ->excludes (floatOption);
            auto* plotOption = value ("--plot", plot, "FILE.png", outputGroup, "draw the input and output envelopes and one cycle of the movement\n(one INPUT OUTPUT only)");
            value ("--save-preset", savePreset, "FILE", outputGroup, "also write the settings as a .tavro preset file for the plug-in");
            flag ("-y,--overwrite", overwrite, outputGroup, "replace OUTPUT and the other written files if they exist");
            flag ("-q,--quiet", quiet, outputGroup, "print nothing but errors");

            auto* outDirOption = value ("--out-dir", outDir, "DIR", batchGroup, "render every INPUT into DIR under its own name, in parallel; DIR is\ncreated if missing")
                                     ->check (something ("a folder to write into"))
                                     ->excludes (plotOption);
            value ("--format", format, "wav|flac", batchGroup, "the format of the files in DIR (default wav)")
                ->transform (CLI::IsMember ({ "wav", "flac" }, CLI::ignore_case).description ({}))
                ->needs (outDirOption);
            value ("--jobs", jobs, "N", batchGroup, "files rendered at once, 1 to " + std::to_string (maximumJobs) + " (default: one per usable core)")
                ->check (number ("a whole number of files to render at once, from 1 to 1024", [] (double v)
                                 { return whole (v) && v >= 1.0 && v <= maximumJobs; }));

            auto* demoOption = value ("--demo", demo, "DIR", otherGroup, "synthesise a 128 BPM loop (kick and chord), render it through a preset\n(default Drop Pump) and write the dry loop, the result and a plot in DIR")
                                   ->check (something ("a folder to write into"))
                                   ->excludes (outDirOption);
            flag ("--list-presets", listPresets, otherGroup, "print the factory presets with their numbers");
            flag ("--list-params", listParams, otherGroup, "print every parameter with its range, step and default");
            flag ("-V,--version", version, otherGroup, "print the version");
            flag ("-h,--help", help, otherGroup, "print this help");

            auto* filesOption = app.add_option ("INPUT", files, "INPUT OUTPUT, or with --out-dir every INPUT")->multi_option_policy (CLI::MultiOptionPolicy::TakeAll);
            demoOption->excludes (filesOption);
        }

        std::string preset, state, bpm, start, block, bits, plot, savePreset, outDir, format = "wav", jobs, demo;
        std::vector<std::string> assignments, files;
        bool freeRunning = false, floatOutput = false, overwrite = false, quiet = false;
        bool listPresets = false, listParams = false, version = false, help = false;
    };

    /** What the run does: a question first (--help before the others), then by the options given. */
    juce::Result chooseTask (const Definitions& d, CommandLine& o)
    {
        if (d.help || d.version || d.listParams || d.listPresets)
        {
            o.task = d.help ? Task::help : d.version  ? Task::version
                                       : d.listParams ? Task::listParams
                                                      : Task::listPresets;
            return juce::Result::ok();
        }

        if (! d.demo.empty())
            o.task = Task::demo;
        else if (! d.outDir.empty() && o.files.isEmpty())
            return juce::Result::fail ("--out-dir needs at least one INPUT to render (see --help)");
        else if (! d.outDir.empty())
            o.task = Task::batch;
        else if (o.files.isEmpty() && o.presetFile.isNotEmpty() && o.plotFile.isEmpty())
            o.task = Task::savePreset;
        else if (o.files.isEmpty())
            return juce::Result::fail ("missing INPUT and OUTPUT (see --help)");
        else if (o.files.size() == 1)
            return juce::Result::fail ("missing OUTPUT after '" + o.files[0] + "' (see --help)");
        else if (o.files.size() > 2)
            return juce::Result::fail ("one INPUT and one OUTPUT only: unexpected '" + o.files[2] + "' (for many files use --out-dir DIR)");
        else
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

juce::Result parseCommandLine (const juce::StringArray& arguments, CommandLine& result)
{
    CLI::App app;
    Definitions d (app);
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
        return juce::Result::fail (fromUtf8 (error.what()) + (dynamic_cast<const CLI::ValidationError*> (&error) != nullptr ? "" : " (see --help)"));
    }

    CommandLine o;

    for (const auto& file : d.files)
        o.files.add (fromUtf8 (file));

    for (const auto& assignment : d.assignments)
        o.assignments.add (fromUtf8 (assignment));

    o.outputFolder = fromUtf8 (d.outDir);
    o.format = fromUtf8 (d.format);
    o.preset = fromUtf8 (d.preset).trim();
    o.stateFile = fromUtf8 (d.state);
    o.plotFile = fromUtf8 (d.plot);
    o.presetFile = fromUtf8 (d.savePreset);
    o.demoFolder = fromUtf8 (d.demo);
    o.freeRunning = d.freeRunning;
    o.floatOutput = d.floatOutput;
    o.overwrite = d.overwrite;
    o.quiet = d.quiet;

    if (! d.bpm.empty())
        o.bpm = numberIn (d.bpm);

    if (! d.jobs.empty())
        o.jobs = (int) numberIn (d.jobs);

    if (! d.bits.empty())
        o.bits = (int) numberIn (d.bits);

    o.startBeats = d.start.empty() ? 0.0 : numberIn (d.start);
    o.blockSize = d.block.empty() ? 512 : (int) numberIn (d.block);

    if (const auto chosen = chooseTask (d, o); chosen.failed())
        return chosen;

    result = o;
    return juce::Result::ok();
}

juce::String helpText()
{
    CLI::App app;
    Definitions d (app);
    describe (app);
    return fromUtf8 (app.help());
}
} // namespace tavro::render
