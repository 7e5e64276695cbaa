/*
 * Turns the program's arguments into a CommandLine using CLI11. Definitions registers every option
 * with a validator and a storing callback that writes the option's text into its field.
 * parseCommandLine feeds the arguments to CLI11 and turns its errors into a failed Result.
 * chooseTask then decides what the run does from the question flags and the files given. helpText
 * builds the same definitions against an unused CommandLine, so that HelpFormat can print them.
 * HelpFormat lists the option groups in the order they were defined, with each long name first.
 */
#include "CommandLine.h"

#include "ParameterText.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <functional>
#include <sstream>

namespace tavro::render
{
namespace
{
    // The length comes from the std::string itself rather than from scanning for a terminator.
    juce::String fromUtf8 (const std::string& text) { return juce::String::fromUTF8 (text.c_str(), (int) text.size()); }

    /** A number, read as the product reads numbers whatever the locale, that an option takes
        when it passes the test; CLI11's message names the option, then what it takes. */
    CLI::Validator number (const std::string& takes, std::function<bool (double)> fits)
    {
        // CLI11 treats an empty string as acceptance and any other string as the error text. The
        // empty description keeps CLI11 from adding text of its own to the help.
        return CLI::Validator (
            [takes, fits] (std::string& text)
            {
                // An empty result from finiteNumber fails, just like a value that fits rejects.
                const auto value = finiteNumber (fromUtf8 (text));
                return value && fits (*value) ? std::string() : "takes " + takes + ", got '" + text + "'";
            },
            {});
    }

    /** The number in an option's text that number() has let through. */
    double numberIn (const juce::String& text) { return finiteNumber (text).value_or (0.0); }

    // For example, 512.0 passes and 512.5 fails; --block and --jobs combine this with their own
    // range checks.
    bool whole (double value) { return value == std::floor (value); }

    /** A text that is not empty, or only white space. */
    CLI::Validator something (const std::string& takes)
    {
        // A text of only spaces trims to empty and is refused with the given wording.
        return CLI::Validator ([takes] (std::string& text)
                               { return fromUtf8 (text).trim().isEmpty() ? "takes " + takes : std::string(); },
                               {});
    }

    // The help lists groups in the order of their first use, so the order options are added below
    // is the order the help shows.
    constexpr auto settingsGroup = "Settings (applied in this order)";
    constexpr auto transportGroup = "Transport (the host the effect sees)";
    constexpr auto outputGroup = "Output";
    constexpr auto batchGroup = "Many files (--out-dir)";
    constexpr auto otherGroup = "Other";

    // These limits are shared by the validators and, for --jobs, by the help text.
    constexpr double maximumBpm = 999.0;
    constexpr int maximumBlockSize = 65536;
    constexpr int maximumJobs = 1024;

    /** Every option, in the order --help lists them, with its checks and the combinations it
        excludes or needs. Each is read into the command line once its checks have passed. */
    struct Definitions
    {
        Definitions (CLI::App& app, CommandLine& o)
        {
            // Called without arguments, this removes CLI11's built-in help flag, so -h and --help
            // become an ordinary flag that chooseTask answers instead of CLI11 throwing.
            app.set_help_flag();
            // Arguments starting with a slash stay positionals, so an absolute Unix path is read
            // as a file rather than an option.
            app.allow_windows_style_options (false);
            // Options may come after the positional files, for example "in.wav out.wav --bpm 140".
            app.positionals_at_end (false);
            // A repeated option keeps its last value: "--bpm 100 --bpm 140" gives 140. --set
            // overrides this with TakeAll.
            app.option_defaults()->multi_option_policy (CLI::MultiOptionPolicy::TakeLast);

            // Each option's text goes to its place in the command line as it is read.
            using Store = std::function<void (const juce::String&)>;
            // Registers an option that takes one value, passing its text as a juce::String to the
            // given store.
            const auto value = [&app] (const char* names, Store store, const char* typeName, const char* group, const std::string& description)
            {
                const auto read = [store] (const std::string& text)
                { store (fromUtf8 (text)); };
                return app.add_option_function<std::string> (names, read, description)->type_name (typeName)->group (group);
            };
            // Appends every text given to target, so repeated --set options accumulate in the
            // order written.
            const auto list = [&app] (const char* names, juce::StringArray& target, const std::string& description)
            {
                const auto read = [&target] (const std::vector<std::string>& texts)
                {
                    for (const auto& text : texts)
                        target.add (fromUtf8 (text));
                };
                return app.add_option_function<std::vector<std::string>> (names, read, description)->multi_option_policy (CLI::MultiOptionPolicy::TakeAll);
            };
            // The stores keep references into the CommandLine, which must outlive the CLI::App
            // parse; both live together in parseCommandLine and helpText.
            const auto into = [] (juce::String& target) -> Store
            { return [&target] (const juce::String& text)
              { target = text; }; };
            const auto numberInto = [] (auto& target) -> Store
            { return [&target] (const juce::String& text)
              { target = numberIn (text); }; };
            // The int cast is exact because each option using this store validates a whole number
            // within an int range.
            const auto wholeNumberInto = [] (auto& target) -> Store
            { return [&target] (const juce::String& text)
              { target = (int) numberIn (text); }; };
            // disable_flag_override makes a flag refuse an attached value, so --quiet=false is an
            // error rather than switching the flag off.
            const auto flag = [&app] (const char* names, bool& target, const char* group, const char* description)
            { return app.add_flag (names, target, description)->disable_flag_override()->group (group); };

            auto* presetOption = value ("--preset", into (o.preset), "NAME|NUMBER", settingsGroup, "start from a factory preset (number 1 to 36, see --list-presets)")
                                     ->check (something ("a preset name or a number from 1 to 36"));
            auto* stateOption = value ("--state", into (o.stateFile), "FILE.tavro", settingsGroup, "start from a preset file saved by the plug-in or by --save-preset");
            // CLI11 records the exclusion on both options, so giving --preset and --state together
            // fails whichever comes first.
            presetOption->excludes (stateOption);

            list ("--set", o.assignments,
                  "set one parameter in its own units, for example --set volume=0.6,\n"
                  "--set shape=SINE, --set rate=1/8, --set host=off (repeatable; see\n"
                  "--list-params for every ID, its range and its step)")
                ->type_name ("ID=VALUE")
                ->allow_extra_args (false)
                ->group (settingsGroup)
                ->check (CLI::Validator (
                    [] (std::string& text)
                    {
                        const auto id = fromUtf8 (text).upToFirstOccurrenceOf ("=", false, false).trim();
                        // "=5" fails for its empty ID and "volume" fails for having no "="; the
                        // value part is left for the settings code to check.
                        return text.find ('=') == std::string::npos || id.isEmpty() ? "takes id=value, for example --set volume=0.5, got '" + text + "'" : std::string();
                    },
                    {}));

            value ("--bpm", numberInto (o.bpm), "N", transportGroup, "host tempo in beats per minute (default 120); with --free, the\neffect's manual tempo")
                ->check (number ("a tempo above 0 and up to 999 beats per minute", [] (double v)
                                 { return v > 0.0 && v <= maximumBpm; }));
            value ("--start", numberInto (o.startBeats), "BEATS", transportGroup, "host position of the file's first sample, in beats (default 0)")
                ->check (number ("a position in beats, for example 2.5", [] (double)
                                 { return true; }));
            flag ("--free", o.freeRunning, transportGroup, "run free at the manual tempo, host sync off");
            value ("--block", wholeNumberInto (o.blockSize), "N", transportGroup, "samples per processing block, 1 to 65536 (default 512)")
                ->check (number ("a whole number of samples from 1 to 65536", [] (double v)
                                 { return whole (v) && v >= 1.0 && v <= maximumBlockSize; }));

            auto* floatOption = flag ("--float", o.floatOutput, outputGroup, "write 32-bit float WAV (default: 24-bit integer)");
            // The membership test is on the text, so "24.0" is refused even though it names the
            // same number.
            value ("--bits", wholeNumberInto (o.bits), "16|24", outputGroup, "integer bit depth for WAV or FLAC (default 24)")
                ->check (CLI::IsMember ({ "16", "24" }).description ({}))
                ->excludes (floatOption);
            auto* plotOption = value ("--plot", into (o.plotFile), "FILE.png", outputGroup, "draw the input and output envelopes and one cycle of the movement\n(one INPUT OUTPUT only)");
            value ("--save-preset", into (o.presetFile), "FILE", outputGroup, "also write the settings as a .tavro preset file for the plug-in");
            flag ("-y,--overwrite", o.overwrite, outputGroup, "replace OUTPUT and the other written files if they exist");
            flag ("-q,--quiet", o.quiet, outputGroup, "print nothing but errors");

            auto* outDirOption = value ("--out-dir", into (o.outputFolder), "DIR", batchGroup, "render every INPUT into DIR under its own name, in parallel; DIR is\ncreated if missing")
                                     ->check (something ("a folder to write into"))
                                     ->excludes (plotOption);
            // Used as a transform, IsMember rewrites the text to the matching member, so "FLAC" is
            // stored as "flac".
            value ("--format", into (o.format), "wav|flac", batchGroup, "the format of the files in DIR (default wav)")
                ->transform (CLI::IsMember ({ "wav", "flac" }, CLI::ignore_case).description ({}))
                ->needs (outDirOption);
            value ("--jobs", wholeNumberInto (o.jobs), "N", batchGroup, "files rendered at once, 1 to " + std::to_string (maximumJobs) + " (default: one per usable core)")
                ->check (number ("a whole number of files to render at once, from 1 to 1024", [] (double v)
                                 { return whole (v) && v >= 1.0 && v <= maximumJobs; }));

            auto* demoOption = value ("--demo", into (o.demoFolder), "DIR", otherGroup, "synthesise a 128 BPM loop (kick and chord), render it through a preset\n(default Drop Pump) and write the dry loop, the result and a plot in DIR")
                                   ->check (something ("a folder to write into"))
                                   ->excludes (outDirOption);
            flag ("--list-presets", listPresets, otherGroup, "print the factory presets with their numbers");
            flag ("--list-params", listParams, otherGroup, "print every parameter with its range, step and default");
            flag ("-V,--version", version, otherGroup, "print the version");
            flag ("-h,--help", help, otherGroup, "print this help");

            // The positional files are registered last; the help page skips positionals and shows
            // them in the usage lines instead.
            demoOption->excludes (list ("INPUT", o.files, "INPUT OUTPUT, or with --out-dir every INPUT"));
        }

        // The question flags live here rather than in CommandLine, since only chooseTask reads
        // them.
        bool listPresets = false, listParams = false, version = false, help = false;
    };

    /** What the run does: a question first (--help before the others), then by the options given. */
    juce::Result chooseTask (const Definitions& d, CommandLine& o)
    {
        // The questions take precedence in this order, so "-V -h" prints the help.
        if (d.help || d.version || d.listParams || d.listPresets)
        {
            o.task = d.help ? Task::help : d.version  ? Task::version
                                       : d.listParams ? Task::listParams
                                                      : Task::listPresets;
            return juce::Result::ok();
        }

        // For example, "--save-preset p.tavro" alone saves a preset; adding "--plot x.png" instead
        // fails with missing INPUT and OUTPUT; "a.wav b.wav --save-preset p.tavro" renders.
        if (o.demoFolder.isNotEmpty())
            o.task = Task::demo;
        else if (o.outputFolder.isNotEmpty() && o.files.isEmpty())
            return juce::Result::fail ("--out-dir needs at least one INPUT to render (see --help)");
        else if (o.outputFolder.isNotEmpty())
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
        // Sets the width of the option-name column in the help page.
        HelpFormat() { column_width (24); }

        // The name and mode arguments are ignored. Each group shows its non-positional options
        // only, and a group left empty by that filter is skipped.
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

                if (! options.empty())
                    out << make_group (group, false, options);
            }

            out << "\n"
                << app->get_footer() << "\n";
            return out.str();
        }

        /** "--overwrite, -y": the long name first, as the user reads it. */
        std::string make_option_name (const CLI::Option* option, bool) const override
        {
            std::string names;

            // For example, "-y,--overwrite" is written as "--overwrite, -y".
            for (const auto& name : option->get_lnames())
                names += (names.empty() ? "--" : ", --") + name;

            for (const auto& name : option->get_snames())
                names += (names.empty() ? "-" : ", -") + name;

            return names;
        }

        std::string make_option_opts (const CLI::Option* option) const override
        {
            // Flags have a type size of 0 and show no placeholder; options that take a value show
            // their type name, for example "--bpm N".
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

// result is written only once parsing and task selection have both succeeded.
juce::Result parseCommandLine (const juce::StringArray& arguments, CommandLine& result)
{
    CLI::App app;
    CommandLine o;
    Definitions d (app, o);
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
        // A validation message already names the option and what it takes, so only other parse
        // errors get the "(see --help)" hint.
        return juce::Result::fail (fromUtf8 (error.what()) + (dynamic_cast<const CLI::ValidationError*> (&error) != nullptr ? "" : " (see --help)"));
    }

    if (const auto chosen = chooseTask (d, o); chosen.failed())
        return chosen;

    result = o;
    // Trimmed so that a preset given with surrounding spaces, such as " 7 ", is read the same as
    // "7".
    result.preset = o.preset.trim();
    return juce::Result::ok();
}

// Builds the same options as a parse would, so the help text always matches the options actually
// accepted; nothing is parsed.
juce::String helpText()
{
    CLI::App app;
    CommandLine unused;
    Definitions d (app, unused);
    describe (app);
    return fromUtf8 (app.help());
}
} // namespace tavro::render
