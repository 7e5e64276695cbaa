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
        juce::String name = "Default settings";
        bool edited = false;
    };

    juce::File resolve (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path.trim());
    }

    /** "1:00.0", "0:07.5". */
    juce::String clockTenths (double seconds)
    {
        return clockTime (seconds) + "." + juce::String ((int) std::floor (std::fmod (seconds, 1.0) * 10.0));
    }

    juce::String channelWord (int numChannels) { return numChannels == 1 ? "mono" : "stereo"; }

    /** Factory preset or preset file first, then the transport's effect on the parameters, then
        the single assignments: the most specific setting wins. */
    std::optional<Failure> applySettings (TavroProcessor& processor, const CommandLine& options, SettingsSource& source)
    {
        if (options.preset.isNotEmpty())
        {
            int index = 0;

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

        if (options.freeRunning)
        {
            applyAssignment (processor, "host=off");

            if (options.bpm)
                if (const auto tempo = applyAssignment (processor, "tempo=" + juce::String (*options.bpm)); tempo.failed())
                    return Failure { exitUsage, "--bpm with --free sets the manual tempo: " + tempo.getErrorMessage() };
        }

        for (const auto& assignment : options.assignments)
            if (const auto applied = applyAssignment (processor, assignment); applied.failed())
                return Failure { exitUsage, applied.getErrorMessage() };

        source.edited = ! options.assignments.isEmpty() || options.freeRunning;
        return std::nullopt;
    }

    std::optional<Failure> checkExtension (const juce::String& path, const char* extension, const char* option, const char* what)
    {
        if (path.isNotEmpty() && ! resolve (path).hasFileExtension (extension))
            return Failure { exitUsage, juce::String (option) + " writes " + what + ": the file name must end in " + extension };

        return std::nullopt;
    }

    class Run
    {
    public:
        Run (const CommandLine& commandLine, const Console& consoleToUse)
            : options (commandLine)
            , console (consoleToUse)
        {
        }

        std::optional<Failure> renderFiles()
        {
            const auto input = resolve (options.input);
            const auto output = resolve (options.output);
            OutputEncoding encoding;

            if (const auto chosen = chooseOutputEncoding (output, options.bits, options.floatOutput, encoding); chosen.failed())
                return Failure { exitUsage, chosen.getErrorMessage() };

            if (auto failure = checkExtensions())
                return failure;

            juce::Array<juce::File> targets { output };
            addOptionalTargets (targets);

            if (const auto checked = checkOutputTargets (readFiles (input), targets, options.overwrite); checked.failed())
                return Failure { exitUsage, checked.getErrorMessage() };

            if (auto failure = applySettings (processor, options, source))
                return failure;

            const auto job = jobFor (input, input.getFileName(), output, encoding, hostSettings (defaultBpm),
                                     options.plotFile.isNotEmpty() ? resolve (options.plotFile) : juce::File());
            JobOutcome outcome;

            if (auto failure = renderOne (job, outcome))
                return failure;

            if (auto failure = finish())
                return failure;

            report ("rendered " + job.inputName + " to " + job.outputName + extrasText() + ": " + describe (outcome, encoding));
            return std::nullopt;
        }

        /** Many inputs into one folder, several at once. Every refusal comes before the first
            file starts; after that a file that fails is reported and the others go on. */
        std::optional<Failure> renderBatch()
        {
            const auto folder = resolve (options.outputFolder);
            const auto extension = options.format.isEmpty() ? juce::String ("wav") : options.format;
            OutputEncoding encoding;

            if (const auto chosen = chooseOutputEncoding (folder.getChildFile ("output." + extension), options.bits, options.floatOutput, encoding); chosen.failed())
                return Failure { exitUsage, chosen.getErrorMessage() };

            if (auto failure = checkExtensions())
                return failure;

            if (folder.existsAsFile())
                return Failure { exitUsage, "--out-dir needs a folder, and '" + folder.getFullPathName() + "' is a file" };

            juce::Array<juce::File> inputs, outputs;
            std::map<juce::String, int> writers; // output name -> the input that writes it
            juce::Array<juce::File> reads, targets;

            for (int i = 0; i < options.inputs.size(); ++i)
            {
                const auto input = resolve (options.inputs[i]);
                const auto name = input.getFileNameWithoutExtension() + "." + extension;

                if (const auto [earlier, added] = writers.emplace (name, i); ! added)
                    return Failure { exitUsage, "'" + options.inputs[earlier->second] + "' and '" + options.inputs[i] + "' would both be written to '"
                                                    + folder.getChildFile (name).getFullPathName() + "': give each input its own name" };

                inputs.add (input);
                outputs.add (folder.getChildFile (name));
                reads.add (input);

                // A folder that does not exist yet holds no file to protect.
                if (folder.isDirectory())
                    targets.add (outputs.getLast());
            }

            if (options.stateFile.isNotEmpty())
                reads.add (resolve (options.stateFile));

            addOptionalTargets (targets);

            if (const auto checked = checkOutputTargets (reads, targets, options.overwrite); checked.failed())
                return Failure { exitUsage, checked.getErrorMessage() };

            if (auto failure = applySettings (processor, options, source))
                return failure;

            if (! folder.isDirectory() && ! folder.createDirectory())
                return Failure { exitFileProblem, "cannot create the folder '" + folder.getFullPathName() + "'" };

            if (auto failure = finish()) // the preset, if asked for
                return failure;

            // Each file is staged on its own and moved into place as soon as it is finished.
            std::vector<JobSpec> jobs;
            std::vector<std::unique_ptr<StagedOutputs>> stagedFiles;

            for (int i = 0; i < inputs.size(); ++i)
            {
                stagedFiles.push_back (std::make_unique<StagedOutputs>());
                jobs.push_back (jobFor (inputs[i], options.inputs[i], outputs[i], encoding, hostSettings (defaultBpm), {}, stagedFiles.back().get()));
            }

            JobPool pool (std::move (jobs));
            std::vector<JobOutcome> outcomes (pool.size());
            const auto numJobs = options.jobs.value_or (availableCores());
            const bool drawsProgress = console.errorIsTerminal && ! options.quiet;
            BatchProgressBar progress (console.writeError, drawsProgress, (int) pool.size());
            const auto started = juce::Time::getMillisecondCounterHiRes();

            const auto show = [&]
            {
                const auto ended = pool.takeNewlyEnded();

                if (! ended.empty())
                    progress.clear();

                for (const auto index : ended)
                {
                    outcomes[index] = pool.getOutcome (index);

                    if (outcomes[index].state == JobOutcome::State::done)
                    {
                        if (const auto committed = stagedFiles[index]->commit(); committed.failed())
                        {
                            outcomes[index].state = JobOutcome::State::failed;
                            outcomes[index].message = committed.getErrorMessage();
                        }
                    }

                    stagedFiles[index].reset(); // whatever is not in place now goes
                    reportEnded (options.inputs[(int) index], outcomes[index], encoding, false);
                }

                progress.update (pool.jobsEnded(), pool.audioSecondsDone(), pool.audioSecondsExpected());
            };

            pool.run (
                numJobs, [this]
                { return interrupted(); },
                show);
            progress.clear();
            return summarise (pool, outcomes, encoding, numJobs, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);
        }

        std::optional<Failure> savePresetOnly()
        {
            if (auto failure = checkExtensions())
                return failure;

            juce::Array<juce::File> targets;
            addOptionalTargets (targets);

            if (const auto checked = checkOutputTargets (readFiles ({}), targets, options.overwrite); checked.failed())
                return Failure { exitUsage, checked.getErrorMessage() };

            if (auto failure = applySettings (processor, options, source))
                return failure;

            if (auto failure = finish())
                return failure;

            report ("saved " + source.name + (source.edited ? " (edited)" : "") + " as " + resolve (options.presetFile).getFileName());
            return std::nullopt;
        }

        std::optional<Failure> demo()
        {
            const auto folder = resolve (options.demoFolder);

            if (auto failure = checkExtensions())
                return failure;

            if (folder.existsAsFile())
                return Failure { exitUsage, "--demo needs a folder, and '" + folder.getFullPathName() + "' is a file" };

            CommandLine withPreset = options;

            if (withPreset.preset.isEmpty() && withPreset.stateFile.isEmpty())
                withPreset.preset = "1";

            if (auto failure = applySettings (processor, withPreset, source))
                return failure;

            if (! folder.createDirectory())
                return Failure { exitFileProblem, "cannot create the folder '" + folder.getFullPathName() + "'" };

            const auto dryFile = folder.getChildFile ("tavro-demo-dry.wav");
            const auto processedFile = folder.getChildFile ("tavro-demo-processed.wav");
            const auto plotFile = folder.getChildFile ("tavro-demo-plot.png");
            juce::Array<juce::File> targets { dryFile, processedFile, plotFile };
            addOptionalTargets (targets);

            if (const auto checked = checkOutputTargets (readFiles ({}), targets, options.overwrite); checked.failed())
                return Failure { exitUsage, checked.getErrorMessage() };

            OutputEncoding encoding;
            chooseOutputEncoding (dryFile, options.bits, options.floatOutput, encoding);

            const auto host = hostSettings (demoBpm);
            const auto dryTemp = staged.stage (dryFile);

            if (auto failure = writeDemoLoop (dryTemp, encoding, host.bpm))
                return failure;

            const auto job = jobFor (dryTemp, dryFile.getFileName(), processedFile, encoding, host, plotFile);
            JobOutcome outcome;

            if (auto failure = renderOne (job, outcome))
                return failure;

            if (auto failure = finish())
                return failure;

            report ("demo: " + source.name + " at " + juce::String (host.bpm) + " BPM, " + describe (outcome, encoding));
            report ("  dry loop:   " + dryFile.getFullPathName());
            report ("  processed:  " + processedFile.getFullPathName());
            report ("  plot:       " + plotFile.getFullPathName());

            if (options.presetFile.isNotEmpty())
                report ("  preset:     " + resolve (options.presetFile).getFullPathName());

            return std::nullopt;
        }

    private:
        std::optional<Failure> checkExtensions() const
        {
            if (auto failure = checkExtension (options.plotFile, ".png", "--plot", "a PNG picture"))
                return failure;

            return checkExtension (options.presetFile, ".tavro", "--save-preset", "a TAVRO preset");
        }

        juce::Array<juce::File> readFiles (const juce::File& input) const
        {
            juce::Array<juce::File> files;

            if (input != juce::File())
                files.add (input);

            if (options.stateFile.isNotEmpty())
                files.add (resolve (options.stateFile));

            return files;
        }

        void addOptionalTargets (juce::Array<juce::File>& targets) const
        {
            if (options.plotFile.isNotEmpty())
                targets.add (resolve (options.plotFile));

            if (options.presetFile.isNotEmpty())
                targets.add (resolve (options.presetFile));
        }

        HostSettings hostSettings (double defaultTempo) const
        {
            HostSettings host;
            host.bpm = options.bpm.value_or (defaultTempo);
            host.startBeats = options.startBeats;
            host.blockSize = options.blockSize;
            return host;
        }

        bool interrupted() const { return console.interrupted && console.interrupted(); }

        /** A job with the run's settings, its outputs staged (in the run's own staging unless
            another is given). */
        JobSpec jobFor (const juce::File& input, const juce::String& inputName, const juce::File& output, const OutputEncoding& encoding,
                        const HostSettings& host, const juce::File& plot, StagedOutputs* stagedElsewhere = nullptr)
        {
            auto& staging = stagedElsewhere != nullptr ? *stagedElsewhere : staged;
            JobSpec job;
            job.input = input;
            job.inputName = inputName;
            job.output = staging.stage (output);
            job.outputName = output.getFileName();
            job.plot = plot != juce::File() ? staging.stage (plot) : juce::File();
            job.encoding = encoding;
            job.host = host;
            job.settingsName = source.name + (source.edited ? " (edited)" : "");
            processor.getStateInformation (job.settings);
            return job;
        }

        /** One job with a progress bar for its file: the outcome, or why there is none. */
        std::optional<Failure> renderOne (const JobSpec& job, JobOutcome& outcome)
        {
            JobPool pool ({ job });
            std::unique_ptr<ProgressBar> progress;

            const auto show = [&]
            {
                if (progress == nullptr && pool.framesExpected (0) > 0)
                    progress = std::make_unique<ProgressBar> (console.writeError, console.errorIsTerminal && ! options.quiet, pool.framesExpected (0), pool.sampleRate (0));

                if (progress != nullptr)
                    progress->update (pool.framesDone (0));
            };

            pool.run (
                1, [this]
                { return interrupted(); },
                show);

            if (progress != nullptr)
                progress->finish();

            outcome = pool.getOutcome (0);

            if (outcome.state == JobOutcome::State::stopped || interrupted())
                return Failure { exitInterrupted, "interrupted: nothing was written" };

            reportEnded (job.inputName, outcome, job.encoding, true);

            if (outcome.state != JobOutcome::State::done)
                return Failure { exitFileProblem, job.inputName + ": " + outcome.message };

            return std::nullopt;
        }

        /** Warnings of a file that has just ended, as soon as it ends, and in a batch its error. */
        void reportEnded (const juce::String& name, const JobOutcome& outcome, const OutputEncoding& encoding, bool oneFile) const
        {
            for (const auto& warning : outcome.warnings)
                console.writeError ("tavro-render: warning: " + warning + "\n");

            if (outcome.state == JobOutcome::State::failed && ! oneFile)
                console.writeError ("tavro-render: " + name + ": " + outcome.message + "\n");

            if (outcome.state == JobOutcome::State::done && ! encoding.floatingPoint && outcome.outputPeak > 1.0f)
                console.writeError ("tavro-render: warning: " + (oneFile ? juce::String ("the output") : name) + " peaks at +"
                                    + juce::String (juce::Decibels::gainToDecibels (outcome.outputPeak), 1) + " dBFS and is clipped in the "
                                    + encoding.describe() + " file; --float keeps it whole\n");
        }

        /** One line per file in the order given, then the totals; the exit status follows the
            worst outcome. */
        std::optional<Failure> summarise (const JobPool& pool, const std::vector<JobOutcome>& outcomes, const OutputEncoding& encoding, int numJobs,
                                          double wallSeconds) const
        {
            int done = 0, failed = 0, unfinished = 0;
            double audioSeconds = 0.0;
            const auto width = [&]
            {
                int longest = 0;

                for (const auto& name : options.inputs)
                    longest = juce::jmax (longest, name.length());

                return longest;
            }();

            for (size_t i = 0; i < outcomes.size(); ++i)
            {
                const auto& outcome = outcomes[i];
                const auto name = options.inputs[(int) i].paddedRight (' ', width);

                switch (outcome.state)
                {
                    case JobOutcome::State::done:
                        ++done;
                        audioSeconds += outcome.audioSeconds();
                        report ("  done     " + name + "  -> " + pool.getJob (i).outputName + ", " + describe (outcome));
                        break;
                    case JobOutcome::State::failed:
                        ++failed;
                        report ("  failed   " + name + "  " + outcome.message);
                        break;
                    case JobOutcome::State::stopped:
                        ++unfinished;
                        report ("  stopped  " + name + "  interrupted, nothing written");
                        break;
                    case JobOutcome::State::waiting:
                        ++unfinished;
                        report ("  skipped  " + name + "  interrupted before it started");
                        break;
                }
            }

            const auto total = (int) outcomes.size();
            const auto factor = wallSeconds > 0.0 ? audioSeconds / wallSeconds : 0.0;
            report ("rendered " + juce::String (done) + " of " + juce::String (total) + (total == 1 ? " file" : " files") + " into "
                    + resolve (options.outputFolder).getFullPathName() + " as " + encoding.describe()
                    + (failed > 0 ? ", " + juce::String (failed) + " failed" : juce::String())
                    + (unfinished > 0 ? ", " + juce::String (unfinished) + " not written" : juce::String()) + ": "
                    + clockTenths (audioSeconds) + " of audio in " + juce::String (wallSeconds, 2) + " s ("
                    + (factor < 10.0 ? juce::String (factor, 1) : juce::String (juce::roundToInt (factor))) + "x realtime, "
                    + juce::String (juce::jmin (numJobs, total)) + (juce::jmin (numJobs, total) == 1 ? " job)" : " jobs)"));

            if (unfinished > 0)
                return Failure { exitInterrupted, "interrupted: " + juce::String (done) + " of " + juce::String (total) + " files were finished, nothing was written for the others" };

            if (failed > 0)
                return Failure { exitFileProblem, juce::String (failed) + " of " + juce::String (total) + " files could not be rendered (see above)" };

            return std::nullopt;
        }

        static juce::String describe (const JobOutcome& outcome)
        {
            const auto factor = outcome.wallSeconds > 0.0 ? outcome.audioSeconds() / outcome.wallSeconds : 0.0;

            return clockTenths (outcome.audioSeconds()) + " of " + channelWord (outcome.numChannels) + " at " + juce::String (juce::roundToInt (outcome.sampleRate)) + " Hz in "
                   + juce::String (outcome.wallSeconds, 2) + " s (" + (factor < 10.0 ? juce::String (factor, 1) : juce::String (juce::roundToInt (factor))) + "x realtime)";
        }

        static juce::String describe (const JobOutcome& outcome, const OutputEncoding& encoding)
        {
            const auto factor = outcome.wallSeconds > 0.0 ? outcome.audioSeconds() / outcome.wallSeconds : 0.0;

            return clockTenths (outcome.audioSeconds()) + " of " + channelWord (outcome.numChannels) + " at " + juce::String (juce::roundToInt (outcome.sampleRate)) + " Hz, "
                   + encoding.describe() + ", in " + juce::String (outcome.wallSeconds, 2) + " s ("
                   + (factor < 10.0 ? juce::String (factor, 1) : juce::String (juce::roundToInt (factor))) + "x realtime)";
        }

        void report (const juce::String& line) const
        {
            if (! options.quiet)
                console.printLine (line);
        }

        juce::String extrasText() const
        {
            juce::StringArray extras;

            if (options.plotFile.isNotEmpty())
                extras.add (resolve (options.plotFile).getFileName());

            if (options.presetFile.isNotEmpty())
                extras.add (resolve (options.presetFile).getFileName());

            return extras.isEmpty() ? juce::String() : " (and " + extras.joinIntoString (", ") + ")";
        }

        std::optional<Failure> writeDemoLoop (const juce::File& file, const OutputEncoding& encoding, double bpm)
        {
            const auto loop = DemoLoop { demoSampleRate, bpm, demoBars }.synthesise();
            std::unique_ptr<juce::AudioFormatWriter> writer;

            if (const auto created = createAudioWriter (encoding, file, demoSampleRate, loop.getNumChannels(), writer); created.failed())
                return Failure { exitFileProblem, created.getErrorMessage() };

            if (! writer->writeFromAudioSampleBuffer (loop, 0, loop.getNumSamples()))
                return Failure { exitFileProblem, "cannot write the demo loop (is the disk full?)" };

            writer.reset();

            if (const auto checked = checkWrittenFile (file, encoding, loop.getNumSamples(), loop.getNumChannels()); checked.failed())
                return Failure { exitFileProblem, "cannot write the demo loop: " + checked.getErrorMessage() };

            return std::nullopt;
        }

        /** Writes the preset file if asked, then moves every finished file into place. */
        std::optional<Failure> finish()
        {
            if (options.presetFile.isNotEmpty())
            {
                const auto target = resolve (options.presetFile);

                if (! processor.savePresetFile (staged.stage (target)))
                    return Failure { exitFileProblem, "cannot write the preset '" + target.getFullPathName() + "'" };
            }

            if (interrupted())
                return Failure { exitInterrupted, "interrupted: nothing was written" };

            if (const auto committed = staged.commit(); committed.failed())
                return Failure { exitFileProblem, committed.getErrorMessage() };

            return std::nullopt;
        }

        const CommandLine& options;
        const Console& console;
        TavroProcessor processor;
        SettingsSource source;
        StagedOutputs staged; // declared last: on any failure it removes what was written
    };
} // namespace

int runTavroRender (const juce::StringArray& arguments, const Console& console)
{
    const auto fail = [&console] (const Failure& failure)
    {
        console.writeError ("tavro-render: " + failure.message + "\n");
        return (int) failure.code;
    };

    CommandLine options;

    if (const auto parsed = parseCommandLine (arguments, options); parsed.failed())
        return fail ({ exitUsage, parsed.getErrorMessage() });

    switch (options.task)
    {
        case Task::help:
            console.printLine (helpText().trimEnd());
            return exitOk;

        case Task::version:
            console.printLine ("tavro-render " TAVRO_RENDER_VERSION " (Halvorn TAVRO)");
            return exitOk;

        case Task::listPresets:
            console.printLine (factoryPresetTable());
            return exitOk;

        case Task::listParams:
        {
            TavroProcessor processor;
            console.printLine (parameterTable (processor));
            return exitOk;
        }

        case Task::render:
        case Task::batch:
        case Task::savePreset:
        case Task::demo:
            break;
    }

    Run run (options, console);
    const auto failure = options.task == Task::render  ? run.renderFiles()
                         : options.task == Task::batch ? run.renderBatch()
                         : options.task == Task::demo  ? run.demo()
                                                       : run.savePresetOnly();

    return failure ? fail (*failure) : (int) exitOk;
}
} // namespace tavro::render
