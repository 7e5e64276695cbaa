/*
 * Runs the command-line renderer. `runTavroRender` parses the arguments, answers the informational
 * tasks itself and hands every other task to a `Run`: render one file, render a batch into a
 * folder, make the demo, or only save a preset. Each task first checks file extensions and target
 * files, then applies the settings to the run's own processor. The processor's state is then
 * serialised into job requests, which a `JobPool` renders in worker processes. Outputs go to
 * staged paths and are moved into place by a commit, and every refusal comes back as a `Failure`
 * carrying the message and the exit code.
 */
#include "RenderApp.h"

#include "AudioFiles.h"
#include "CommandLine.h"
#include "DemoLoop.h"
#include "FactoryPresetChoice.h"
#include "JobPool.h"
#include "OutputFiles.h"
#include "ParameterText.h"
#include "Progress.h"

#include "Plugin.h"
#include "curves/FactoryPresets.h"

#include <cmath>
#include <map>

namespace tavro::render
{
namespace
{
    // Tempo, sample rate and length in bars of the synthesised demo loop. The tempo applies only
    // when --bpm is not given.
    constexpr double demoBpm = 128.0;
    constexpr double demoSampleRate = 48000.0;
    constexpr int demoBars = 4;

    /** A run that could not be done: what to tell the user and the exit code. */
    struct Failure
    {
        ExitCode code;
        juce::String message;
    };

    /** Where a run's settings came from, for the summary and the plot. */
    struct SettingsSource
    {
        // Kept when neither a factory preset nor a preset file is chosen. It becomes the plot
        // title and appears in the summary lines.
        juce::String name = "Default settings";
        // Set when single assignments or free running change the loaded settings; shown as "
        // (edited)" after the name.
        bool edited = false;
    };

    /** One file to render: where it is, what the user called it, and where its result goes. */
    struct Item
    {
        juce::File input;
        juce::String name;
        juce::File output;
    };

    // Paths are trimmed and resolved against the current working directory, so a relative path
    // names a file there.
    juce::File resolve (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path.trim());
    }

    /** "1:00.0", "0:07.5". */
    juce::String clockTenths (double seconds)
    {
        // Tenths are cut off, not rounded: 7.56 s gives "0:07.5".
        return clockTime (seconds) + "." + juce::String ((int) std::floor (std::fmod (seconds, 1.0) * 10.0));
    }

    /** "0:02.0 of stereo at 44100 Hz, 24-bit WAV, in 0.05 s (40x realtime)"; without the
        encoding when it is said elsewhere. */
    juce::String describe (const JobOutcome& outcome, const juce::String& encoding = {})
    {
        // Any channel count other than 1 is called "stereo". The encoding, when given, is set off
        // by commas between the rate and the time.
        return clockTenths (outcome.audioSeconds()) + " of " + (outcome.numChannels == 1 ? "mono" : "stereo") + " at "
               + juce::String (juce::roundToInt (outcome.sampleRate)) + " Hz" + (encoding.isNotEmpty() ? ", " + encoding + "," : juce::String()) + " in "
               + juce::String (outcome.wallSeconds, 2) + " s (" + realtimeText (outcome.audioSeconds(), outcome.wallSeconds) + ")";
    }

    /** Factory preset or preset file first, then the transport's effect on the parameters, then
        the single assignments: the most specific setting wins. */
    std::optional<Failure> applySettings (TavroProcessor& processor, const CommandLine& options, SettingsSource& source)
    {
        // A factory preset wins over a preset file: with both given, the file is never read.
        if (options.preset.isNotEmpty())
        {
            int index = 0;

            // findFactoryPreset fills index, and an unknown preset is a usage error.
            if (const auto found = findFactoryPreset (options.preset, index); found.failed())
                return Failure { exitUsage, found.getErrorMessage() };

            processor.applyPreset (index);
            source.name = tavro::presetName (index);
        }
        else if (options.stateFile.isNotEmpty())
        {
            const auto file = resolve (options.stateFile);

            if (const auto why = whyNotAReadableFile (file))
                return Failure { exitFileProblem, "cannot read '" + file.getFullPathName() + "': " + *why };

            if (! processor.loadPresetFile (file))
                return Failure { exitFileProblem, "'" + file.getFullPathName() + "' is not a TAVRO preset file (or it is damaged)" };

            source.name = file.getFileNameWithoutExtension();
        }

        // Free running switches host sync off and turns --bpm into the manual tempo. This runs
        // after the preset is loaded so it overrides it, and before the assignments so they can
        // still override it.
        if (options.freeRunning)
        {
            applyAssignment (processor, "host=off");

            if (options.bpm)
                if (const auto tempo = applyAssignment (processor, "tempo=" + juce::String (*options.bpm)); tempo.failed())
                    return Failure { exitUsage, "--bpm with --free sets the manual tempo: " + tempo.getErrorMessage() };
        }

        // The first assignment that fails stops the run; later ones are not applied.
        for (const auto& assignment : options.assignments)
            if (const auto applied = applyAssignment (processor, assignment); applied.failed())
                return Failure { exitUsage, applied.getErrorMessage() };

        // Loading a preset alone does not count as edited; only assignments or free running do.
        source.edited = ! options.assignments.isEmpty() || options.freeRunning;
        return std::nullopt;
    }

    class Run
    {
    public:
        // Only references are kept, so the command line and the console must outlive the Run.
        Run (const CommandLine& commandLine, const Console& consoleToUse)
            : options (commandLine)
            , console (consoleToUse)
        {
        }

        // files[0] is the input and files[1] the output. The encoding is chosen from the output's
        // name before any check, so a wrong extension is refused before the settings are applied.
        std::optional<Failure> renderFile()
        {
            const auto input = resolve (options.files[0]);
            const auto output = resolve (options.files[1]);

            if (auto failure = chooseEncoding (output))
                return failure;

            juce::Array<juce::File> targets { output };

            if (auto failure = prepare (targets, { input }))
                return failure;

            JobOutcome outcome;

            // The item's name is the input's file name, and the plot is staged only when --plot
            // was given.
            if (auto failure = renderOne ({ input, input.getFileName(), output }, hostSettings (defaultBpm), options.plotFile.isNotEmpty() ? resolve (options.plotFile) : juce::File(), outcome))
                return failure;

            report ("rendered " + input.getFileName() + " to " + output.getFileName() + extrasText() + ": " + describe (outcome, encoding.describe()));
            return std::nullopt;
        }

        /** Many inputs into one folder, several at once. Every refusal comes before the first
            file starts; after that a file that fails is reported and the others go on. */
        std::optional<Failure> renderBatch()
        {
            const auto folder = resolve (options.outputFolder);

            // The encoding is chosen from a file name made up of the folder and the format, so
            // --format picks the container for every output.
            if (auto failure = chooseEncoding (folder.getChildFile ("output." + options.format)))
                return failure;

            if (folder.existsAsFile())
                return Failure { exitUsage, "--out-dir needs a folder, and '" + folder.getFullPathName() + "' is a file" };

            std::vector<Item> items;
            std::map<juce::String, int> writers; // output name -> the input that writes it
            juce::Array<juce::File> reads, targets;

            for (int i = 0; i < options.files.size(); ++i)
            {
                const auto input = resolve (options.files[i]);
                const auto name = input.getFileNameWithoutExtension() + "." + options.format;

                // Two inputs that share a base name would overwrite each other's output: with
                // format "flac", drums.wav and loops/drums.flac both map to drums.flac, so the run
                // is refused naming both.
                if (const auto [earlier, added] = writers.emplace (name, i); ! added)
                    return Failure { exitUsage, "'" + options.files[earlier->second] + "' and '" + options.files[i] + "' would both be written to '"
                                                    + folder.getChildFile (name).getFullPathName() + "': give each input its own name" };

                // The name is kept as the user typed it, for the per-file report lines.
                items.push_back ({ input, options.files[i], folder.getChildFile (name) });
                reads.add (input);

                // A folder that does not exist yet holds no file to protect.
                if (folder.isDirectory())
                    targets.add (items.back().output);
            }

            // All checks and the settings come before the folder is created, so a refused run
            // creates nothing.
            if (auto failure = prepare (targets, reads))
                return failure;

            if (! folder.isDirectory() && ! folder.createDirectory())
                return Failure { exitFileProblem, "cannot create the folder '" + folder.getFullPathName() + "'" };

            // Here finish only has the preset in the run's own staging, since batch outputs get
            // their own, so the preset is moved into place before any audio renders.
            if (auto failure = finish()) // the preset, if asked for
                return failure;

            // Without --jobs, as many jobs run at once as there are available cores.
            const auto numJobs = options.jobs.value_or (availableCores());
            const auto started = juce::Time::getMillisecondCounterHiRes();
            const auto outcomes = renderJobs (items, hostSettings (defaultBpm), {}, numJobs);
            // The wall time covers all jobs together and feeds the realtime factor in the totals
            // line.
            return summarise (items, outcomes, numJobs, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);
        }

        std::optional<Failure> savePresetOnly()
        {
            // No audio targets, but checkTargets still adds the preset (and plot) file, so an
            // existing preset is refused without --overwrite.
            if (auto failure = prepare ({}, {}))
                return failure;

            if (auto failure = finish())
                return failure;

            report ("saved " + source.name + (source.edited ? " (edited)" : "") + " as " + resolve (options.presetFile).getFileName());
            return std::nullopt;
        }

        std::optional<Failure> demo()
        {
            const auto folder = resolve (options.demoFolder);

            if (folder.existsAsFile())
                return Failure { exitUsage, "--demo needs a folder, and '" + folder.getFullPathName() + "' is a file" };

            // Extensions are checked before the settings are applied and before the folder is
            // created.
            if (auto failure = checkExtensions())
                return failure;

            const auto dryFile = folder.getChildFile ("tavro-demo-dry.wav");
            const auto processedFile = folder.getChildFile ("tavro-demo-processed.wav");
            const auto plotFile = folder.getChildFile ("tavro-demo-plot.png");
            chooseEncoding (dryFile);

            // The folder once the settings hold.
            if (auto failure = applySettings (processor, options, source))
                return failure;

            // The folder is created before checkTargets, so the checks see it as it will be when
            // the files are written.
            if (! folder.createDirectory())
                return Failure { exitFileProblem, "cannot create the folder '" + folder.getFullPathName() + "'" };

            juce::Array<juce::File> targets { dryFile, processedFile, plotFile };

            // The three demo files are targets, along with any --plot or --save-preset files.
            if (auto failure = checkTargets (targets, {}))
                return failure;

            const auto host = hostSettings (demoBpm);
            // The dry loop is written to a staged path and read from there as the render's input,
            // so it is moved into place together with the processed file, plot and preset.
            const auto dryTemp = staged.stage (dryFile);

            if (auto failure = writeDemoLoop (dryTemp, host.bpm))
                return failure;

            JobOutcome outcome;

            // Using the dry file's final name keeps the staging name out of the plot footer.
            if (auto failure = renderOne ({ dryTemp, dryFile.getFileName(), processedFile }, host, plotFile, outcome))
                return failure;

            report ("demo: " + source.name + " at " + juce::String (host.bpm) + " BPM, " + describe (outcome, encoding.describe()));
            report ("  dry loop:   " + dryFile.getFullPathName());
            report ("  processed:  " + processedFile.getFullPathName());
            report ("  plot:       " + plotFile.getFullPathName());

            if (options.presetFile.isNotEmpty())
                report ("  preset:     " + resolve (options.presetFile).getFullPathName());

            return std::nullopt;
        }

    private:
        std::optional<Failure> chooseEncoding (const juce::File& output)
        {
            if (const auto chosen = chooseOutputEncoding (output, options.bits, options.floatOutput, encoding); chosen.failed())
                return Failure { exitUsage, chosen.getErrorMessage() };

            return std::nullopt;
        }

        /** The files a run writes besides its audio must have their own extensions. */
        std::optional<Failure> checkExtensions() const
        {
            // Each tuple holds an option's path, its required extension, the option's name and
            // what it writes. An option that was not given is skipped.
            for (const auto& [path, extension, option, what] : { std::tuple { options.plotFile, ".png", "--plot", "a PNG picture" },
                                                                 std::tuple { options.presetFile, ".tavro", "--save-preset", "a TAVRO preset" } })
                if (path.isNotEmpty() && ! resolve (path).hasFileExtension (extension))
                    return Failure { exitUsage, juce::String (option) + " writes " + what + ": the file name must end in " + extension };

            return std::nullopt;
        }

        /** No file the run writes may replace one it reads, or exist without --overwrite. */
        std::optional<Failure> checkTargets (juce::Array<juce::File> targets, juce::Array<juce::File> reads) const
        {
            // A plot or preset file is a target of every task that writes one.
            for (const auto& path : { options.plotFile, options.presetFile })
                if (path.isNotEmpty())
                    targets.add (resolve (path));

            // The loaded preset file counts as read, so a run cannot write over the preset it
            // loaded.
            if (options.stateFile.isNotEmpty())
                reads.add (resolve (options.stateFile));

            if (const auto checked = checkOutputTargets (reads, targets, options.overwrite); checked.failed())
                return Failure { exitUsage, checked.getErrorMessage() };

            return std::nullopt;
        }

        /** Every check of the command line's files, then the settings. */
        std::optional<Failure> prepare (const juce::Array<juce::File>& targets, const juce::Array<juce::File>& reads)
        {
            // Name checks come before file checks, and file checks before the settings, so a bad
            // command line fails without touching the processor.
            if (auto failure = checkExtensions())
                return failure;

            if (auto failure = checkTargets (targets, reads))
                return failure;

            return applySettings (processor, options, source);
        }

        HostSettings hostSettings (double defaultTempo) const
        {
            HostSettings host;
            host.bpm = options.bpm.value_or (defaultTempo);
            host.startBeats = options.startBeats;
            host.blockSize = options.blockSize;
            return host;
        }

        // A console without an interrupted function is never interrupted.
        bool interrupted() const { return console.interrupted && console.interrupted(); }

        /** One file, its output (and plot) staged with the run's other files so that they are
            moved into place together: the outcome, or why there is none. */
        std::optional<Failure> renderOne (const Item& item, const HostSettings& host, const juce::File& plot, JobOutcome& outcome)
        {
            // One job runs at a time. Since outputFolder is empty here, its files are staged in
            // the run's own staging.
            outcome = renderJobs ({ item }, host, plot, 1).front();

            // Either the job was stopped or an interruption arrived after it ended. Both return
            // before finish, so nothing staged is committed.
            if (outcome.state == JobOutcome::State::stopped || interrupted())
                return Failure { exitInterrupted, "interrupted: nothing was written" };

            if (outcome.state != JobOutcome::State::done)
                return Failure { exitFileProblem, item.name + ": " + outcome.message };

            // finish writes the preset, then commits the output, plot and preset together.
            return finish();
        }

        /** The files rendered by worker processes, numJobs at once, with a progress bar and
            their warnings as they end. A run of many files moves each into place as soon as it
            is done; a run of one leaves that to finish(), with the run's other files. */
        std::vector<JobOutcome> renderJobs (const std::vector<Item>& items, const HostSettings& host, const juce::File& plot, int numJobs)
        {
            const bool oneFile = options.outputFolder.isEmpty(); // a single render or the demo
            std::vector<JobRequest> jobs;
            std::vector<std::unique_ptr<StagedOutputs>> stagedFiles;
            JobRequest common; // what every job of the run shares
            common.encoding = encoding;
            common.host = host;
            common.settingsName = source.name + (source.edited ? " (edited)" : "");
            // The settings are captured once and copied into every job, so all files of a batch
            // render with the same state.
            processor.getStateInformation (common.settings);

            for (const auto& item : items)
            {
                // In a batch each item has its own staging, so each file can be committed as soon
                // as it is done. In a one-file run the entry is null and the run's staging is
                // used.
                stagedFiles.push_back (oneFile ? nullptr : std::make_unique<StagedOutputs>());
                auto& staging = oneFile ? staged : *stagedFiles.back();
                auto& job = jobs.emplace_back (common);
                job.input = item.input;
                job.inputName = item.name;
                job.output = staging.stage (item.output);
                job.outputName = item.output.getFileName();
                job.plot = plot != juce::File() ? staging.stage (plot) : juce::File();
            }

            JobPool pool (std::move (jobs));
            std::vector<JobOutcome> outcomes (pool.size());
            // The bar is drawn on standard error only when that is a terminal and the run is not
            // quiet.
            ProgressBar progress (console.writeError, console.errorIsTerminal && ! options.quiet, (int) pool.size(), oneFile);

            // Passed to pool.run as the callback it invokes. For each job that has just ended it
            // clears the bar, stores the outcome, commits a finished batch file and reports it;
            // then it redraws the bar.
            const auto show = [&]
            {
                for (const auto index : pool.takeNewlyEnded())
                {
                    progress.clear();
                    auto& outcome = outcomes[index] = pool.getOutcome (index);

                    if (outcome.state == JobOutcome::State::done && ! oneFile)
                    {
                        // A batch file whose commit fails becomes a failed outcome, so the summary
                        // and exit code count it.
                        if (const auto committed = stagedFiles[index]->commit(); committed.failed())
                        {
                            outcome.state = JobOutcome::State::failed;
                            outcome.message = committed.getErrorMessage();
                        }
                    }

                    // In a one-file run the entry is already null, and the run's staging keeps the
                    // files until finish.
                    stagedFiles[index].reset(); // whatever is not in place now goes
                    reportEnded (items[index].name, outcome, oneFile);
                }

                progress.update (pool.jobsEnded(), pool.audioSecondsDone(), pool.audioSecondsExpected());
            };

            pool.run (
                numJobs, [this]
                { return interrupted(); },
                show);
            // Cleared so that the summary or the error text starts on a blank line.
            progress.clear();
            return outcomes;
        }

        /** Warnings of a file that has just ended, as soon as it ends, and in a batch its error. */
        void reportEnded (const juce::String& name, const JobOutcome& outcome, bool oneFile) const
        {
            // Warnings go to standard error even in a quiet run, since only report checks --quiet.
            for (const auto& warning : outcome.warnings)
                console.writeError ("tavro-render: warning: " + warning + "\n");

            // A one-file failure is not printed here: renderOne turns it into a Failure, and
            // runTavroRender prints that.
            if (outcome.state == JobOutcome::State::failed && ! oneFile)
                console.writeError ("tavro-render: " + name + ": " + outcome.message + "\n");

            // Integer formats clip samples above 1.0 and floating point does not. A peak of 1.5
            // shows as +3.5 dBFS.
            if (outcome.state == JobOutcome::State::done && ! encoding.floatingPoint && outcome.outputPeak > 1.0f)
                console.writeError ("tavro-render: warning: " + name + " peaks at +" + juce::String (juce::Decibels::gainToDecibels (outcome.outputPeak), 1)
                                    + " dBFS and is clipped in the " + encoding.describe() + " file; --float keeps it whole\n");
        }

        /** One line per file in the order given, then the totals; the exit status follows the
            worst outcome. */
        std::optional<Failure> summarise (const std::vector<Item>& items, const std::vector<JobOutcome>& outcomes, int numJobs, double wallSeconds) const
        {
            int done = 0, failed = 0, unfinished = 0, width = 0;
            double audioSeconds = 0.0;

            // The longest input name sets the column width, so the results line up.
            for (const auto& item : items)
                width = juce::jmax (width, item.name.length());

            for (size_t i = 0; i < outcomes.size(); ++i)
            {
                const auto& outcome = outcomes[i];
                const auto name = items[i].name.paddedRight (' ', width);
                using State = JobOutcome::State;
                done += outcome.state == State::done ? 1 : 0;
                failed += outcome.state == State::failed ? 1 : 0;
                // Waiting jobs never started, and stopped ones were cut off; neither wrote
                // anything.
                unfinished += outcome.state == State::stopped || outcome.state == State::waiting ? 1 : 0;
                // Only finished files add to the audio total.
                audioSeconds += outcome.state == State::done ? outcome.audioSeconds() : 0.0;

                report (outcome.state == State::done      ? "  done     " + name + "  -> " + items[i].output.getFileName() + ", " + describe (outcome)
                        : outcome.state == State::failed  ? "  failed   " + name + "  " + outcome.message
                        : outcome.state == State::stopped ? "  stopped  " + name + "  interrupted, nothing written"
                                                          : "  skipped  " + name + "  interrupted before it started");
            }

            const auto total = (int) outcomes.size();
            // The job count shown is capped by the number of files: 8 jobs for 3 files reports 3
            // jobs.
            const auto jobs = juce::jmin (numJobs, total);
            report ("rendered " + juce::String (done) + " of " + juce::String (total) + (total == 1 ? " file" : " files") + " into "
                    + resolve (options.outputFolder).getFullPathName() + " as " + encoding.describe()
                    + (failed > 0 ? ", " + juce::String (failed) + " failed" : juce::String())
                    + (unfinished > 0 ? ", " + juce::String (unfinished) + " not written" : juce::String()) + ": " + clockTenths (audioSeconds)
                    + " of audio in " + juce::String (wallSeconds, 2) + " s (" + realtimeText (audioSeconds, wallSeconds) + ", " + juce::String (jobs)
                    + (jobs == 1 ? " job)" : " jobs)"));

            // Interruption wins over failures for the exit status, even when some files failed.
            if (unfinished > 0)
                return Failure { exitInterrupted, "interrupted: " + juce::String (done) + " of " + juce::String (total) + " files were finished, nothing was written for the others" };

            if (failed > 0)
                return Failure { exitFileProblem, juce::String (failed) + " of " + juce::String (total) + " files could not be rendered (see above)" };

            return std::nullopt;
        }

        void report (const juce::String& line) const
        {
            // Quiet runs print nothing to standard output; errors and warnings still reach
            // standard error.
            if (! options.quiet)
                console.printLine (line);
        }

        juce::String extrasText() const
        {
            juce::StringArray extras;

            for (const auto& path : { options.plotFile, options.presetFile })
                if (path.isNotEmpty())
                    extras.add (resolve (path).getFileName());

            // For example " (and plot.png, mine.tavro)", or nothing when neither file is written.
            return extras.isEmpty() ? juce::String() : " (and " + extras.joinIntoString (", ") + ")";
        }

        std::optional<Failure> writeDemoLoop (const juce::File& file, double bpm)
        {
            const auto loop = DemoLoop { demoSampleRate, bpm, demoBars }.synthesise();
            std::unique_ptr<juce::AudioFormatWriter> writer;

            if (const auto created = createAudioWriter (encoding, file, demoSampleRate, loop.getNumChannels(), writer); created.failed())
                return Failure { exitFileProblem, created.getErrorMessage() };

            // The buffer's channel count was passed to the writer above, so the writer and the
            // buffer agree.
            const bool written = writer->writeFromAudioSampleBuffer (loop, 0, loop.getNumSamples());
            // Destroying the writer completes the file before checkWrittenFile reads it back.
            writer.reset();

            // The file read back must hold the loop's frame and channel counts, or the demo fails.
            if (! written || checkWrittenFile (file, encoding, loop.getNumSamples(), loop.getNumChannels()).failed())
                return Failure { exitFileProblem, "cannot write the demo loop (is the disk full?)" };

            return std::nullopt;
        }

        /** Writes the preset file if asked, then moves every finished file into place. */
        std::optional<Failure> finish()
        {
            if (options.presetFile.isNotEmpty())
            {
                const auto target = resolve (options.presetFile);

                // The preset goes to a staged path, so it is moved into place only with the rest
                // of the run's files.
                if (! processor.savePresetFile (staged.stage (target)))
                    return Failure { exitFileProblem, "cannot write the preset '" + target.getFullPathName() + "'" };
            }

            // An interruption is checked after staging and before the commit, so an interrupted
            // run moves nothing into place.
            if (interrupted())
                return Failure { exitInterrupted, "interrupted: nothing was written" };

            if (const auto committed = staged.commit(); committed.failed())
                return Failure { exitFileProblem, committed.getErrorMessage() };

            return std::nullopt;
        }

        const CommandLine& options;
        const Console& console;
        OutputEncoding encoding;
        TavroProcessor processor;
        SettingsSource source;
        StagedOutputs staged; // declared last: on any failure it removes what was written
    };
} // namespace

int runTavroRender (const juce::StringArray& arguments, const Console& console)
{
    // Prints the message with the program's prefix and returns the failure's exit code.
    const auto fail = [&console] (const Failure& failure)
    {
        console.writeError ("tavro-render: " + failure.message + "\n");
        return (int) failure.code;
    };

    CommandLine options;

    if (const auto parsed = parseCommandLine (arguments, options); parsed.failed())
        return fail ({ exitUsage, parsed.getErrorMessage() });

    // These tasks need no files and no settings; the processor exists only so parameterTable can
    // read its parameters.
    if (options.task == Task::help || options.task == Task::version || options.task == Task::listPresets || options.task == Task::listParams)
    {
        TavroProcessor processor;
        console.printLine (options.task == Task::help          ? helpText().trimEnd()
                           : options.task == Task::version     ? juce::String ("tavro-render " TAVRO_RENDER_VERSION " (Halvorn TAVRO)")
                           : options.task == Task::listPresets ? factoryPresetTable()
                                                               : parameterTable (processor));
        return exitOk;
    }

    // The demo plays Drop Pump unless the settings say otherwise.
    if (options.task == Task::demo && options.preset.isEmpty() && options.stateFile.isEmpty())
        options.preset = "1";

    Run run (options, console);
    // Every other task that reaches here is saving a preset only.
    const auto failure = options.task == Task::render  ? run.renderFile()
                         : options.task == Task::batch ? run.renderBatch()
                         : options.task == Task::demo  ? run.demo()
                                                       : run.savePresetOnly();

    return failure ? fail (*failure) : (int) exitOk;
}
} // namespace tavro::render
