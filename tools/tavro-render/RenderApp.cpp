#include "RenderApp.h"

#include "AudioFiles.h"
#include "BatchRender.h"
#include "CommandLine.h"
#include "DemoLoop.h"
#include "Envelope.h"
#include "FactoryPresetChoice.h"
#include "MovementTrace.h"
#include "OutputFiles.h"
#include "ParameterText.h"
#include "PlotImage.h"
#include "Progress.h"
#include "Renderer.h"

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

            if (! file.existsAsFile())
                return Failure { exitFileProblem, "cannot read '" + file.getFullPathName() + "': no such file" };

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

    //==============================================================================
    /** One render of a file into a staged output, with an optional plot beside it. */
    struct RenderJob
    {
        juce::File input;
        juce::File outputTemp;
        juce::File plotTemp; // nonexistent when no plot is wanted
        juce::String inputName, outputName;
        OutputEncoding encoding;
        HostSettings host;
    };

    struct RenderSummary
    {
        double audioSeconds = 0.0;
        double wallSeconds = 0.0;
        int numChannels = 0;
        double sampleRate = 0.0;
    };

    class Run
    {
    public:
        Run (const CommandLine& commandLine, const Console& consoleToUse)
            : options (commandLine)
            , console (consoleToUse)
        {
            formats.registerBasicFormats();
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

            RenderJob job;
            job.input = input;
            job.outputTemp = staged.stage (output);
            job.plotTemp = options.plotFile.isNotEmpty() ? staged.stage (resolve (options.plotFile)) : juce::File();
            job.inputName = input.getFileName();
            job.outputName = output.getFileName();
            job.encoding = encoding;
            job.host = hostSettings (defaultBpm);

            RenderSummary summary;

            if (auto failure = render (job, summary))
                return failure;

            if (auto failure = finish())
                return failure;

            report ("rendered " + job.inputName + " to " + job.outputName + extrasText() + ": " + describe (summary, encoding));
            return std::nullopt;
        }

        /** Many inputs into one folder, on several threads. Every refusal comes before the first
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

            std::vector<BatchItem> items;
            std::map<juce::String, int> writers; // output name -> the input that writes it
            juce::Array<juce::File> reads, targets;

            for (int i = 0; i < options.inputs.size(); ++i)
            {
                const auto input = resolve (options.inputs[i]);
                const auto name = input.getFileNameWithoutExtension() + "." + extension;

                if (const auto [earlier, added] = writers.emplace (name, i); ! added)
                    return Failure { exitUsage, "'" + options.inputs[earlier->second] + "' and '" + options.inputs[i] + "' would both be written to '"
                                                    + folder.getChildFile (name).getFullPathName() + "': give each input its own name" };

                items.push_back ({ input, folder.getChildFile (name) });
                reads.add (input);

                // A folder that does not exist yet holds no file to protect.
                if (folder.isDirectory())
                    targets.add (items.back().output);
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

            // Each job sets up its own processor exactly as the checks above set up this one.
            const auto configure = [this] (TavroProcessor& jobProcessor)
            {
                SettingsSource unused;
                const auto failure = applySettings (jobProcessor, options, unused);
                return failure ? juce::Result::fail (failure->message) : juce::Result::ok();
            };

            BatchRenderer batch (items, configure, encoding, hostSettings (defaultBpm));
            const auto numJobs = options.jobs.value_or (availableCores());
            const bool drawsProgress = console.errorIsTerminal && ! options.quiet;
            BatchProgressBar progress (console.writeError, drawsProgress, (int) items.size(), drawsProgress ? totalSeconds (items) : 0.0);
            const auto started = juce::Time::getMillisecondCounterHiRes();

            const auto stop = [this]
            { return interrupted(); };
            const auto show = [&]
            {
                const auto ended = batch.takeNewlyEnded();

                if (! ended.empty())
                    progress.clear();

                for (const auto index : ended)
                    reportEnded (batch, index, encoding);

                progress.update (batch.filesEnded(), (double) batch.audioMillisecondsDone() / 1000.0);
            };

            batch.run (numJobs, stop, show);
            progress.clear();
            return summarise (batch, encoding, numJobs, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);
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

            RenderJob job;
            job.input = staged.stage (dryFile);
            job.outputTemp = staged.stage (processedFile);
            job.plotTemp = staged.stage (plotFile);
            job.inputName = dryFile.getFileName();
            job.outputName = processedFile.getFileName();
            job.encoding = encoding;
            job.host = hostSettings (demoBpm);

            if (auto failure = writeDemoLoop (job.input, encoding, job.host.bpm))
                return failure;

            RenderSummary summary;

            if (auto failure = render (job, summary))
                return failure;

            if (auto failure = finish())
                return failure;

            report ("demo: " + source.name + " at " + juce::String (job.host.bpm) + " BPM, " + describe (summary, encoding));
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

        /** The length of every input that opens, for the progress bar. */
        double totalSeconds (const std::vector<BatchItem>& items)
        {
            double seconds = 0.0;

            for (const auto& item : items)
                if (std::unique_ptr<juce::AudioFormatReader> reader; openAudioInput (formats, item.input, reader).wasOk())
                    seconds += (double) reader->lengthInSamples / reader->sampleRate;

            return seconds;
        }

        /** Errors and warnings of a file that has just ended, as soon as it ends. */
        void reportEnded (const BatchRenderer& batch, size_t index, const OutputEncoding& encoding) const
        {
            const auto& outcome = batch.getOutcomes()[index];
            const auto& name = options.inputs[(int) index];

            if (outcome.state == BatchOutcome::State::failed)
                console.writeError ("tavro-render: " + name + ": " + outcome.message + "\n");

            if (outcome.state == BatchOutcome::State::done && ! encoding.floatingPoint && outcome.outputPeak > 1.0f)
                console.writeError ("tavro-render: warning: " + name + " peaks at +" + juce::String (juce::Decibels::gainToDecibels (outcome.outputPeak), 1)
                                    + " dBFS and is clipped in the " + encoding.describe() + " file; --float keeps it whole\n");
        }

        /** One line per file in the order given, then the totals; the exit status follows the
            worst outcome. */
        std::optional<Failure> summarise (const BatchRenderer& batch, const OutputEncoding& encoding, int numJobs, double wallSeconds) const
        {
            const auto& items = batch.getItems();
            const auto& outcomes = batch.getOutcomes();
            int done = 0, failed = 0, unfinished = 0;
            double audioSeconds = 0.0;
            const auto width = [&]
            {
                int longest = 0;

                for (const auto& name : options.inputs)
                    longest = juce::jmax (longest, name.length());

                return longest;
            }();

            for (size_t i = 0; i < items.size(); ++i)
            {
                const auto& outcome = outcomes[i];
                const auto name = options.inputs[(int) i].paddedRight (' ', width);

                switch (outcome.state)
                {
                    case BatchOutcome::State::done:
                        ++done;
                        audioSeconds += outcome.audioSeconds;
                        report ("  done     " + name + "  -> " + items[i].output.getFileName() + ", " + describe (outcome.audioSeconds, outcome.numChannels, outcome.sampleRate, outcome.wallSeconds));
                        break;
                    case BatchOutcome::State::failed:
                        ++failed;
                        report ("  failed   " + name + "  " + outcome.message);
                        break;
                    case BatchOutcome::State::stopped:
                        ++unfinished;
                        report ("  stopped  " + name + "  interrupted, nothing written");
                        break;
                    case BatchOutcome::State::waiting:
                        ++unfinished;
                        report ("  skipped  " + name + "  interrupted before it started");
                        break;
                }
            }

            const auto total = (int) items.size();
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

        static juce::String describe (double audioSeconds, int numChannels, double sampleRate, double wallSeconds)
        {
            const auto factor = wallSeconds > 0.0 ? audioSeconds / wallSeconds : 0.0;

            return clockTenths (audioSeconds) + " of " + channelWord (numChannels) + " at " + juce::String (juce::roundToInt (sampleRate)) + " Hz in " + juce::String (wallSeconds, 2)
                   + " s (" + (factor < 10.0 ? juce::String (factor, 1) : juce::String (juce::roundToInt (factor))) + "x realtime)";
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

        static juce::String describe (const RenderSummary& summary, const OutputEncoding& encoding)
        {
            const auto factor = summary.wallSeconds > 0.0 ? summary.audioSeconds / summary.wallSeconds : 0.0;

            return clockTenths (summary.audioSeconds) + " of " + channelWord (summary.numChannels) + " at " + juce::String (juce::roundToInt (summary.sampleRate)) + " Hz, "
                   + encoding.describe() + ", in " + juce::String (summary.wallSeconds, 2) + " s ("
                   + (factor < 10.0 ? juce::String (factor, 1) : juce::String (juce::roundToInt (factor))) + "x realtime)";
        }

        std::optional<Failure> writeDemoLoop (const juce::File& file, const OutputEncoding& encoding, double bpm)
        {
            const auto loop = DemoLoop { demoSampleRate, bpm, demoBars }.synthesise();
            std::unique_ptr<juce::AudioFormatWriter> writer;

            if (const auto created = createAudioWriter (encoding, file, demoSampleRate, loop.getNumChannels(), writer); created.failed())
                return Failure { exitFileProblem, created.getErrorMessage() };

            if (! writer->writeFromAudioSampleBuffer (loop, 0, loop.getNumSamples()))
                return Failure { exitFileProblem, "cannot write the demo loop (is the disk full?)" };

            return std::nullopt;
        }

        std::optional<Failure> render (const RenderJob& job, RenderSummary& summary)
        {
            std::unique_ptr<juce::AudioFormatReader> reader;

            if (const auto opened = openAudioInput (formats, job.input, reader); opened.failed())
                return Failure { exitFileProblem, opened.getErrorMessage() };

            const auto numChannels = (int) reader->numChannels;
            const auto sampleRate = reader->sampleRate;
            const auto length = reader->lengthInSamples;
            std::unique_ptr<juce::AudioFormatWriter> writer;

            if (const auto created = createAudioWriter (job.encoding, job.outputTemp, sampleRate, numChannels, writer); created.failed())
                return Failure { exitFileProblem, created.getErrorMessage() };

            const bool wantsPlot = job.plotTemp != juce::File();
            MovementTrace trace;

            if (wantsPlot)
                trace = traceMovement (processor, numChannels, sampleRate, length, job.host, [this]
                                       { return interrupted(); });

            EnvelopeRecorder envelopes (trace.windowLength, wantsPlot ? plotEnvelopeColumns : 0);
            ProgressBar progress (console.writeError, console.errorIsTerminal && ! options.quiet, length, sampleRate);

            RenderCallbacks callbacks;
            callbacks.progress = [&progress] (juce::int64 done)
            { progress.update (done); };
            callbacks.shouldStop = [this]
            { return interrupted(); };

            if (wantsPlot)
                callbacks.observe = [&envelopes] (const auto& dry, const auto& wet, juce::int64 start)
                { envelopes.add (dry, wet, start); };

            const auto started = juce::Time::getMillisecondCounterHiRes();
            RenderReport rendered;
            const auto outcome = renderFile (processor, *reader, *writer, job.host, callbacks, rendered);
            writer.reset(); // completes the file
            progress.finish();

            if (rendered.stopped || interrupted())
                return Failure { exitInterrupted, "interrupted: nothing was written" };

            if (outcome.failed())
                return Failure { exitFileProblem, outcome.getErrorMessage() };

            if (auto failure = verifyOutput (job, length))
                return failure;

            summary.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
            summary.audioSeconds = (double) length / sampleRate;
            summary.numChannels = numChannels;
            summary.sampleRate = sampleRate;

            if (! job.encoding.floatingPoint && rendered.outputPeak > 1.0f)
                console.writeError ("tavro-render: warning: the output peaks at +" + juce::String (juce::Decibels::gainToDecibels (rendered.outputPeak), 1)
                                    + " dBFS and is clipped in the " + job.encoding.describe() + " file; --float keeps it whole\n");

            if (wantsPlot)
                return writePlot (job, trace, envelopes, summary);

            return std::nullopt;
        }

        /** Reads back the finished file's header: a file that does not open or is short was not
            written completely. */
        std::optional<Failure> verifyOutput (const RenderJob& job, juce::int64 expectedLength)
        {
            std::unique_ptr<juce::AudioFormatReader> check (formats.createReaderFor (job.outputTemp));

            if (check == nullptr || check->lengthInSamples != expectedLength)
                return Failure { exitFileProblem, "the output could not be written completely (is the disk full?)" };

            return std::nullopt;
        }

        std::optional<Failure> writePlot (const RenderJob& job, const MovementTrace& trace, const EnvelopeRecorder& envelopes,
                                          const RenderSummary& summary)
        {
            PlotData data;
            data.inputPeaks = envelopes.inputPeaks();
            data.outputPeaks = envelopes.outputPeaks();
            data.outputLevels = envelopes.outputLevels();
            data.windowSeconds = (double) trace.windowLength / summary.sampleRate;
            data.curve = sampleDrivingCurve (processor, 513);
            data.cycle = trace.cycle;

            for (auto start : trace.cycleStarts)
                data.cycleStarts.push_back (trace.windowLength > 0 ? (double) start / (double) trace.windowLength : 0.0);

            if (trace.cycleStarts.size() >= 2)
            {
                const auto seconds = (double) (trace.cycleStarts[1] - trace.cycleStarts[0]) / summary.sampleRate;
                data.cycleLength = seconds < 1.0 ? juce::String (juce::roundToInt (seconds * 1000.0)) + " ms" : juce::String (seconds, 2) + " s";
            }
            else
            {
                data.cycleLength = "LONGER THAN THE FIRST " + juce::String (data.windowSeconds, 1) + " s";
            }

            const auto value = [this] (const char* id)
            { return describeValue (*findParameter (processor, id)).toUpperCase(); };
            const bool custom = processor.drivingCurve().custom;
            const auto clock = trace.hostLocked ? juce::String (trace.bpm, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") + " BPM, HOST LOCKED"
                                                : juce::String (trace.bpm, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") + " BPM, FREE RUNNING";
            const auto rate = value (tavro::ids::rate) + (value (tavro::ids::speed) != "1" ? " X" + value (tavro::ids::speed) : juce::String());

            data.title = source.name + (source.edited ? " (edited)" : "");
            data.subtitle = (custom ? juce::String ("CUSTOM CURVE") : value (tavro::ids::shape)) + "  /  " + rate + "  /  " + clock;
            data.settingNames = { "SHAPE", "RATE", "VOLUME", "PAN", "FILTER", "CUTOFF", "MIX", "CLOCK" };
            data.settingValues = { custom ? juce::String ("CUSTOM") : value (tavro::ids::shape), rate, value (tavro::ids::volume), value (tavro::ids::pan),
                                   value (tavro::ids::filter), value (tavro::ids::cutoff) + " Hz", value (tavro::ids::mix),
                                   trace.hostLocked ? juce::String ("HOST LOCKED") : juce::String ("FREE") };
            data.footer = job.inputName + "  /  " + job.outputName + "  /  " + juce::String (juce::roundToInt (summary.sampleRate)) + " Hz "
                          + channelWord (summary.numChannels).toUpperCase() + "  /  " + job.encoding.describe().toUpperCase();
            data.credit = "TAVRO-RENDER " TAVRO_RENDER_VERSION;

            if (const auto written = writePng (drawRenderPlot (data), job.plotTemp); written.failed())
                return Failure { exitFileProblem, written.getErrorMessage() };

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
        juce::AudioFormatManager formats;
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
