#include "AudioFiles.h"

namespace tavro::render
{
namespace
{
    juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }

    std::unique_ptr<juce::AudioFormat> makeFormat (OutputEncoding::Container container)
    {
        if (container == OutputEncoding::Container::flac)
            return std::make_unique<juce::FlacAudioFormat>();

        return std::make_unique<juce::WavAudioFormat>();
    }
} // namespace

juce::Result openAudioInput (juce::AudioFormatManager& formats, const juce::File& file,
                             std::unique_ptr<juce::AudioFormatReader>& reader)
{
    if (file.isDirectory())
        return juce::Result::fail ("cannot read " + quoted (file) + ": it is a folder");

    if (! file.existsAsFile())
        return juce::Result::fail ("cannot read " + quoted (file) + ": no such file");

    if (! file.hasReadAccess())
        return juce::Result::fail ("cannot read " + quoted (file) + ": permission denied");

    std::unique_ptr<juce::AudioFormatReader> opened (formats.createReaderFor (file));

    if (opened == nullptr)
        return juce::Result::fail ("cannot read " + quoted (file) + ": not a WAV, AIFF, FLAC or Ogg Vorbis file");

    if (opened->numChannels != 1 && opened->numChannels != 2)
        return juce::Result::fail (quoted (file) + " has " + juce::String (opened->numChannels)
                                   + " channels: TAVRO processes mono or stereo only");

    if (! (opened->sampleRate > 0.0) || opened->lengthInSamples < 0)
        return juce::Result::fail ("cannot read " + quoted (file) + ": its header gives no valid sample rate or length");

    reader = std::move (opened);
    return juce::Result::ok();
}

juce::String OutputEncoding::describe() const
{
    return juce::String (bitsPerSample) + "-bit " + (floatingPoint ? "float " : "")
           + (container == Container::flac ? "FLAC" : "WAV");
}

juce::Result chooseOutputEncoding (const juce::File& output, std::optional<int> bits, bool floatingPoint,
                                   OutputEncoding& encoding)
{
    OutputEncoding chosen;

    if (juce::WavAudioFormat().canHandleFile (output))
        chosen.container = OutputEncoding::Container::wav;
    else if (juce::FlacAudioFormat().canHandleFile (output))
        chosen.container = OutputEncoding::Container::flac;
    else
        return juce::Result::fail ("cannot write " + quoted (output) + ": the output must end in .wav or .flac");

    if (floatingPoint)
    {
        if (chosen.container == OutputEncoding::Container::flac)
            return juce::Result::fail ("FLAC stores whole numbers only: use a .wav output for --float");

        chosen.bitsPerSample = 32;
        chosen.floatingPoint = true;
    }
    else if (bits)
    {
        chosen.bitsPerSample = *bits;
    }

    encoding = chosen;
    return juce::Result::ok();
}

juce::Result createAudioWriter (const OutputEncoding& encoding, const juce::File& file, double sampleRate,
                                int numChannels, std::unique_ptr<juce::AudioFormatWriter>& writer)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk() || ! stream->setPosition (0) || ! stream->truncate().wasOk())
        return juce::Result::fail ("cannot write " + quoted (file) + ": " + stream->getStatus().getErrorMessage());

    auto format = makeFormat (encoding.container);
    const int quality = encoding.container == OutputEncoding::Container::flac ? 5 : 0;
    std::unique_ptr<juce::AudioFormatWriter> created (format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels,
                                                                               encoding.bitsPerSample, {}, quality));

    if (created == nullptr)
        return juce::Result::fail ("cannot write " + encoding.describe() + " at " + juce::String (juce::roundToInt (sampleRate)) + " Hz");

    stream.release(); // the writer owns it now
    writer = std::move (created);
    return juce::Result::ok();
}
} // namespace tavro::render
