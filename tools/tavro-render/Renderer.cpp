/*
 * Runs a processor over an audio reader block by block, as a host would, and writes each processed
 * block to a writer. The bus layout is set first through setChannelLayout, then the processor is
 * prepared for the reader's rate and block size with a HostTransport as its play head. Each block
 * is read, processed, measured for its peak, written, and then passed to the callbacks. A read or
 * write failure stops the loop, and the processor is still released and detached before the failed
 * Result returns.
 */
#include "Renderer.h"

#include "HostTransport.h"
#include "Plugin.h"

namespace tavro::render
{
juce::Result setChannelLayout (TavroProcessor& processor, int numChannels)
{
    // The same set goes on both input and output, so the processed block keeps the input's channel
    // count.
    const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! processor.setBusesLayout (layout))
        return juce::Result::fail ("the effect does not take " + juce::String (numChannels) + " channels: mono or stereo only");

    return juce::Result::ok();
}

juce::Result renderFile (TavroProcessor& processor, juce::AudioFormatReader& reader, juce::AudioFormatWriter& writer,
                         const HostSettings& host, const RenderCallbacks& callbacks, RenderReport& report)
{
    // Resetting first means that an early return reports only this render's counts.
    report = {};
    const auto numChannels = (int) reader.numChannels;
    const auto sampleRate = reader.sampleRate;

    if (const auto layout = setChannelLayout (processor, numChannels); layout.failed())
        return layout;

    HostTransport transport (host.bpm, host.startBeats, sampleRate);
    processor.setPlayHead (&transport);
    processor.setRateAndBufferSizeDetails (sampleRate, host.blockSize);
    processor.prepareToPlay (sampleRate, host.blockSize);

    // Allocated once at full size; each block is a view onto its first length samples. With 1000
    // samples and blockSize 512, the blocks are 512 and then 488.
    juce::AudioBuffer<float> blockSpace (numChannels, host.blockSize);
    juce::AudioBuffer<float> dry (callbacks.observe ? numChannels : 0, callbacks.observe ? host.blockSize : 0);
    juce::MidiBuffer midi;
    auto outcome = juce::Result::ok();

    for (juce::int64 position = 0; position < reader.lengthInSamples;)
    {
        auto length = (int) juce::jmin ((juce::int64) host.blockSize, reader.lengthInSamples - position);
        juce::AudioBuffer<float> block (blockSpace.getArrayOfWritePointers(), numChannels, length);

        if (! reader.read (&block, 0, length, position, true, true))
        {
            outcome = juce::Result::fail ("the input could not be read past sample " + juce::String (position));
            break;
        }

        // A stream that ends before its header said shortens the reader's length as it reads.
        if (position + length > reader.lengthInSamples)
        {
            length = (int) juce::jmax ((juce::int64) 0, reader.lengthInSamples - position);

            if (length == 0)
                break;
        }

        juce::AudioBuffer<float> view (blockSpace.getArrayOfWritePointers(), numChannels, length);

        if (callbacks.observe)
            dry.makeCopyOf (view, true); // in the space it has

        // Set before processBlock, so the play head reports this block's first sample.
        transport.moveTo (position);
        processor.processBlock (view, midi);

        for (int channel = 0; channel < numChannels; ++channel)
            report.outputPeak = juce::jmax (report.outputPeak, view.getMagnitude (channel, 0, length));

        if (! writer.writeFromAudioSampleBuffer (view, 0, length))
        {
            outcome = juce::Result::fail ("the output could not be written (is the disk full?)");
            break;
        }

        if (callbacks.observe)
            callbacks.observe (dry, view, position);

        position += length;
        // Raised only after a successful write, so on failure it counts the samples actually
        // written.
        report.samplesWritten = position;

        if (callbacks.progress)
            callbacks.progress (position);
    }

    // Reached after a read or write failure as well, but not after a layout failure, since the
    // processor was never prepared then.
    processor.releaseResources();
    processor.setPlayHead (nullptr);
    return outcome;
}
} // namespace tavro::render
