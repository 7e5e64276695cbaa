/*
 * Runs one render inside a worker process and reports back to the process that started it. The
 * parent's request travels as bytes from `JobRequest::toBytes`. `runJobWorker` decodes it from
 * base64, rebuilds it with `fromBytes`, limits the worker and calls `runJob`. `runJob` opens the
 * input, restores the settings into a new processor, renders into the output, checks the written
 * file and draws the plot if one was asked for. Every result goes back as one-line text messages
 * on standard output through `JobReporter`, which limits how often progress is sent.
 */
#include "RenderJob.h"

#include "Envelope.h"
#include "MovementTrace.h"
#include "ParameterText.h"
#include "PlotImage.h"

#include "Plugin.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

#include <sys/prctl.h>

// The sanitizers reserve terabytes of shadow memory: only other builds hold a worker's memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVRO_RENDER_LIMITS_MEMORY 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TAVRO_RENDER_LIMITS_MEMORY 0
#endif
#endif

#ifndef TAVRO_RENDER_LIMITS_MEMORY
#define TAVRO_RENDER_LIMITS_MEMORY 1
#endif

namespace tavro::render
{
namespace
{
    /** The plot of a render: the envelopes recorded while it ran and the trace of one cycle. */
    juce::Result writePlot (const JobRequest& request, TavroProcessor& processor, const MovementTrace& trace, const EnvelopeRecorder& envelopes,
                            double sampleRate, int numChannels)
    {
        PlotData data;
        data.inputPeaks = envelopes.inputPeaks();
        data.outputPeaks = envelopes.outputPeaks();
        data.outputLevels = envelopes.outputLevels();
        // The traced window's length in seconds, which the plot uses as its time axis.
        data.windowSeconds = (double) trace.windowLength / sampleRate;
        data.curve = sampleDrivingCurve (processor, 513);
        data.cycle = trace.cycle;

        for (auto start : trace.cycleStarts)
            data.cycleStarts.push_back (trace.windowLength > 0 ? (double) start / (double) trace.windowLength : 0.0);

        if (trace.cycleStarts.size() >= 2)
        {
            // The cycle length is the gap between the first two starts. At 48000 Hz, 24000 frames
            // give 0.5 s and show as "500 ms", while 72000 frames show as "1.50 s".
            const auto seconds = (double) (trace.cycleStarts[1] - trace.cycleStarts[0]) / sampleRate;
            data.cycleLength = seconds < 1.0 ? juce::String (juce::roundToInt (seconds * 1000.0)) + " ms" : juce::String (seconds, 2) + " s";
        }
        else
        {
            // With fewer than two starts, no whole cycle fitted in the traced window.
            data.cycleLength = "LONGER THAN THE FIRST " + juce::String (data.windowSeconds, 1) + " s";
        }

        const auto value = [&processor] (const char* id)
        { return describeValue (*processor.apvts.getParameter (id)).toUpperCase(); };
        const bool custom = processor.drivingCurve().custom;
        // Trailing zeros and a bare point are trimmed: 128.00 gives "128" and 127.50 gives
        // "127.5".
        const auto bpm = juce::String (trace.bpm, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        const auto clock = bpm + (trace.hostLocked ? " BPM, HOST LOCKED" : " BPM, FREE RUNNING");
        // The speed is shown after the rate only when it is not "1".
        const auto rate = value (tavro::ids::rate) + (value (tavro::ids::speed) != "1" ? " X" + value (tavro::ids::speed) : juce::String());

        data.title = request.settingsName;
        data.subtitle = (custom ? juce::String ("CUSTOM CURVE") : value (tavro::ids::shape)) + "  /  " + rate + "  /  " + clock;
        data.settingNames = { "SHAPE", "RATE", "VOLUME", "PAN", "FILTER", "CUTOFF", "MIX", "CLOCK" };
        data.settingValues = { custom ? juce::String ("CUSTOM") : value (tavro::ids::shape), rate, value (tavro::ids::volume), value (tavro::ids::pan),
                               value (tavro::ids::filter), value (tavro::ids::cutoff) + " Hz", value (tavro::ids::mix),
                               trace.hostLocked ? juce::String ("HOST LOCKED") : juce::String ("FREE") };
        data.footer = request.inputName + "  /  " + request.outputName + "  /  " + juce::String (juce::roundToInt (sampleRate)) + " Hz "
                      + juce::AudioChannelSet::canonicalChannelSet (numChannels).getDescription().toUpperCase() + "  /  " + request.encoding.describe().toUpperCase();
        // The credit is built from a string literal joined at compile time with the version macro.
        data.credit = "TAVRO-RENDER " TAVRO_RENDER_VERSION;

        return writePng (drawRenderPlot (data), request.plot);
    }

    // Loops because write can take fewer bytes than asked. A call cut short by a signal is
    // retried, and an error or zero-byte write gives up.
    void writeAll (int fd, const juce::String& text)
    {
        const auto* data = text.toRawUTF8();

        for (auto remaining = text.getNumBytesAsUTF8(); remaining > 0;)
        {
            const auto written = ::write (fd, data, remaining);

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
                return; // the waiting process has gone: nothing is listening

            data += written;
            remaining -= (size_t) written;
        }
    }

    // Called first in runJobWorker, before the request is decoded, so the limits cover all of the
    // worker's work.
    void limitWorker()
    {
        // Ended with the process that waits for it, whatever ends that one.
        prctl (PR_SET_PDEATHSIG, SIGKILL);
        // A write past a file-size limit fails (and is reported) instead of ending the worker.
        std::signal (SIGXFSZ, SIG_IGN);

#if TAVRO_RENDER_LIMITS_MEMORY
        // The most a worker may allocate: far above what any input needs (the readers hold a
        // few blocks), far below what would trouble the machine.
        constexpr rlim_t most = 256 * 1024 * 1024;
        const rlimit limit { most, most };
        setrlimit (RLIMIT_DATA, &limit);
#endif
    }
} // namespace

//==============================================================================
juce::MemoryBlock JobRequest::toBytes() const
{
    // The fields are written in exactly the order fromBytes reads them; changing one side means
    // changing the other.
    juce::MemoryOutputStream out;
    out.writeString (input.getFullPathName());
    out.writeString (output.getFullPathName());
    out.writeString (plot.getFullPathName());
    out.writeString (inputName);
    out.writeString (outputName);
    // The container is sent as an int: 1 for FLAC, 0 for anything else, which fromBytes reads back
    // as WAV.
    out.writeInt (encoding.container == Container::flac ? 1 : 0);
    out.writeInt (encoding.bitsPerSample);
    out.writeBool (encoding.floatingPoint);
    out.writeDouble (host.bpm);
    out.writeDouble (host.startBeats);
    out.writeInt (host.blockSize);
    // The size prefix lets fromBytes check the settings' length before it allocates for them.
    out.writeInt64 ((juce::int64) settings.getSize());
    out.write (settings.getData(), settings.getSize());
    out.writeString (settingsName);
    out.writeInt (parentProcess);
    return out.getMemoryBlock();
}

bool JobRequest::fromBytes (const juce::MemoryBlock& bytes, JobRequest& request)
{
    juce::MemoryInputStream in (bytes, false);
    request.input = juce::File (in.readString()); // an empty path is no file
    request.output = juce::File (in.readString());
    request.plot = juce::File (in.readString());
    request.inputName = in.readString();
    request.outputName = in.readString();
    request.encoding.container = in.readInt() == 1 ? Container::flac : Container::wav;
    request.encoding.bitsPerSample = in.readInt();
    request.encoding.floatingPoint = in.readBool();
    request.host.bpm = in.readDouble();
    request.host.startBeats = in.readDouble();
    request.host.blockSize = in.readInt();
    const auto settingsSize = in.readInt64();

    // A negative size, or one larger than the bytes left, makes the request invalid before
    // anything is allocated.
    if (settingsSize < 0 || settingsSize > in.getNumBytesRemaining())
        return false;

    request.settings.setSize ((size_t) settingsSize);
    in.read (request.settings.getData(), (int) settingsSize);
    request.settingsName = in.readString();
    request.parentProcess = in.readInt();
    // Bytes left over after the last field also make the request invalid.
    return in.getPosition() == in.getTotalLength();
}

//==============================================================================
JobReporter::JobReporter (std::function<void (const juce::String&)> writeLineToUse)
    : writeLine (std::move (writeLineToUse))
{
}

void JobReporter::send (const juce::String& line)
{
    // Carriage returns and newlines in the text become spaces, so every message stays on exactly
    // one line.
    writeLine (line.replaceCharacters ("\r\n", "  ") + "\n");
    // Every message resets the timer that progress and alive measure from.
    lastSent = juce::Time::getMillisecondCounter();
}

void JobReporter::length (juce::int64 frames, double sampleRate, int numChannels)
{
    // The sample rate is sent with six decimals, so rates that are not whole numbers survive the
    // text form.
    send ("length " + juce::String (frames) + " " + juce::String (sampleRate, 6) + " " + juce::String (numChannels));
}

void JobReporter::progress (juce::int64 framesDone)
{
    // The latest count is kept even when it is not sent, so alive can repeat it later.
    lastProgress = framesDone;

    // Progress is sent at most once every 100 ms after the last message.
    if (juce::Time::getMillisecondCounter() - lastSent >= 100)
        send ("progress " + juce::String (framesDone));
}

void JobReporter::alive()
{
    // Sends the last progress again after a second without messages, so long steps that advance no
    // frames still show the worker is alive.
    if (juce::Time::getMillisecondCounter() - lastSent >= 1000)
        send ("progress " + juce::String (lastProgress));
}

void JobReporter::warning (const juce::String& text) { send ("warning " + text); }
// The peak is sent with nine decimals, so a value just above 1.0 still reads as above it when the
// clipping warning is decided.
void JobReporter::done (juce::int64 frames, float outputPeak) { send ("done " + juce::String (frames) + " " + juce::String (outputPeak, 9)); }
void JobReporter::failed (const juce::String& text) { send ("failed " + text); }

//==============================================================================
void runJob (const JobRequest& request, JobReporter& reporter)
{
    AudioInput input;

    // Every path through runJob ends in exactly one failed or done message; warnings may come
    // before either.
    if (const auto opened = openAudioInput (request.input, input); opened.failed())
        return reporter.failed (opened.getErrorMessage());

    auto& reader = *input.reader;
    const auto numChannels = (int) reader.numChannels;
    const auto sampleRate = reader.sampleRate;
    // The length goes out before any rendering, so the parent can estimate the total audio while
    // the job runs.
    reporter.length (reader.lengthInSamples, sampleRate, numChannels);

    TavroProcessor processor;

    if (! processor.restoreState (request.settings.getData(), (int) request.settings.getSize()))
        return reporter.failed ("the settings did not reach the render");

    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (const auto created = createAudioWriter (request.encoding, request.output, sampleRate, numChannels, writer); created.failed())
        return reporter.failed (created.getErrorMessage());

    const bool wantsPlot = request.plot != juce::File();
    MovementTrace trace;

    // Traces the movement before the render. Its callback keeps the worker reporting and always
    // returns false.
    if (wantsPlot)
        trace = traceMovement (processor, numChannels, sampleRate, reader.lengthInSamples, request.host, [&reporter]
                               { reporter.alive(); return false; });

    // Without a plot the recorder gets zero columns, and no observer feeds it.
    EnvelopeRecorder envelopes (trace.windowLength, wantsPlot ? plotEnvelopeColumns : 0);
    RenderCallbacks callbacks;
    callbacks.progress = [&reporter] (juce::int64 done)
    { reporter.progress (done); };

    if (wantsPlot)
        callbacks.observe = [&envelopes] (const auto& dry, const auto& wet, juce::int64 start)
        { envelopes.add (dry, wet, start); };

    RenderReport rendered;
    const auto outcome = renderFile (processor, reader, *writer, request.host, callbacks, rendered);
    writer.reset(); // completes the file

    if (outcome.failed())
        return reporter.failed (outcome.getErrorMessage());

    // An input that yields no frames fails instead of producing an empty file.
    if (rendered.samplesWritten == 0)
        return reporter.failed ("'" + request.input.getFullPathName() + "' holds no audio");

    // The written file is read back after the writer is closed and must hold the frames and
    // channels rendered.
    if (const auto checked = checkWrittenFile (request.output, request.encoding, rendered.samplesWritten, numChannels); checked.failed())
        return reporter.failed (checked.getErrorMessage());

    // A header that claims more frames than the file holds gives a warning, and the frames that
    // were there are kept.
    if (rendered.samplesWritten < input.claimedFrames)
        reporter.warning (request.inputName + ": its header claims " + juce::String (input.claimedFrames) + " frames, the file holds "
                          + juce::String (rendered.samplesWritten) + (rendered.samplesWritten == 1 ? " frame" : " frames") + ": rendered those");

    // The plot is drawn after the audio has been checked; a plot that cannot be written fails the
    // whole job.
    if (wantsPlot)
        if (const auto drawn = writePlot (request, processor, trace, envelopes, sampleRate, numChannels); drawn.failed())
            return reporter.failed (drawn.getErrorMessage());

    reporter.done (rendered.samplesWritten, rendered.outputPeak);
}

int runJobWorker (const char* job)
{
    limitWorker();

    juce::MemoryBlock received;
    JobRequest request;

    // A bad argument is taken as someone running the worker mode by hand: a short message and exit
    // code 2.
    if (! received.fromBase64Encoding (job) || ! JobRequest::fromBytes (received, request) || request.input == juce::File() || request.output == juce::File())
    {
        std::fputs ("tavro-render: the worker mode runs jobs for tavro-render itself\n", stderr);
        return 2;
    }

    // The death signal set in limitWorker covers only a parent that dies later, so a parent that
    // is already gone is caught here by its process id.
    if (request.parentProcess != (int) getppid())
        return 1; // the process that started it has already gone

    // JUCE is initialised only once the request is known to be valid.
    juce::ScopedJuceInitialiser_GUI juce;
    JobReporter reporter ([] (const juce::String& line)
                          { writeAll (STDOUT_FILENO, line); });
    runJob (request, reporter);
    // The job's own failure reaches the parent as a "failed" message, so the worker's exit code
    // stays 0.
    return 0;
}
} // namespace tavro::render
