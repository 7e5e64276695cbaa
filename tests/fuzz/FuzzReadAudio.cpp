// libFuzzer target: tavro-render's reading path, fed any file a user might give it. The file is
// opened as the renderer opens it (recognised by its content: WAV, RF64, AIFF, AIFF-C, FLAC, Ogg
// Vorbis) and read block by block to its real end. Besides crashes, sanitizer reports, hangs and
// allocations past -malloc_limit_mb, a run fails when an opened file breaks what the renderer
// relies on: one or two channels, a usable sample rate, some audio, and a real length that never
// grows past what the header claimed.
#include "AudioFiles.h"

#include "FuzzFile.h"

#include <cmath>

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "TAVRO FUZZ FAILURE: %s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static const FuzzFile target (".audio");
    target.write (data, size);

    tavro::render::AudioInput input;

    if (tavro::render::openAudioInput (target.file, input).failed())
        return 0;

    auto& reader = *input.reader;

    if (reader.numChannels < 1 || reader.numChannels > 2)
        fail ("an opened file has neither one nor two channels");

    if (! (reader.sampleRate > 0.0) || ! std::isfinite (reader.sampleRate))
        fail ("an opened file has no usable sample rate");

    if (reader.lengthInSamples <= 0 || reader.lengthInSamples > input.claimedFrames)
        fail ("an opened file holds no audio, or more than its header claims");

    // As the renderer reads: blocks from the start, to wherever the real audio ends. A few
    // kilobytes of FLAC can hold hours of constant samples, so reading stops after a few
    // minutes of audio; a decoder stuck inside one read still shows as a hang.
    juce::AudioBuffer<float> block ((int) reader.numChannels, 4096);

    for (juce::int64 position = 0; position < reader.lengthInSamples && position < (1 << 24);)
    {
        const auto length = (int) juce::jmin ((juce::int64) block.getNumSamples(), reader.lengthInSamples - position);

        if (! reader.read (&block, 0, length, position, true, true))
            break;

        position += length;
    }

    if (reader.lengthInSamples > input.claimedFrames)
        fail ("the real length grew past the header's claim");

    return 0;
}
