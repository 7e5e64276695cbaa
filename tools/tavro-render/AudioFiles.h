#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>

namespace tavro::render
{
/** Opens an audio file for reading with any format JUCE knows here (WAV, AIFF, FLAC, Ogg
    Vorbis). The effect's buses take mono or stereo only, so other channel counts are refused. */
juce::Result openAudioInput (juce::AudioFormatManager& formats, const juce::File& file,
                             std::unique_ptr<juce::AudioFormatReader>& reader);

/** How the output is encoded: the format follows the file's extension, the sample type the
    options (24-bit integers unless asked otherwise). */
struct OutputEncoding
{
    enum class Container
    {
        wav,
        flac
    };

    Container container = Container::wav;
    int bitsPerSample = 24;
    bool floatingPoint = false;

    /** "24-bit WAV", "32-bit float WAV", "16-bit FLAC". */
    juce::String describe() const;
};

juce::Result chooseOutputEncoding (const juce::File& output, std::optional<int> bits, bool floatingPoint,
                                   OutputEncoding& encoding);

/** A writer for the encoding into the given file, which is created or replaced. */
juce::Result createAudioWriter (const OutputEncoding& encoding, const juce::File& file, double sampleRate,
                                int numChannels, std::unique_ptr<juce::AudioFormatWriter>& writer);
} // namespace tavro::render
