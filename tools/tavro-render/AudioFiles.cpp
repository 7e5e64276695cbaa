/*
 * Opens input audio files for the renderer, and sets up and later checks its output files.
 * openAudioInput first asks whyNotAReadableFile about the path through stat, then reads the first
 * bytes to recognise the container. WAV and AIFF go through the PcmContainer layout and reader;
 * FLAC and Ogg Vorbis go through JUCE's own readers. Files with other than one or two channels are
 * refused. For output, chooseOutputEncoding picks the container from the extension and the sample
 * type from the options. createAudioWriter opens and truncates the file and hands its stream to a
 * JUCE writer. checkWrittenFile reads the finished file back, decoding a FLAC whole with libFLAC
 * or re-parsing a WAV's header.
 */
#include "AudioFiles.h"

#include "PcmContainer.h"

#include <FLAC/stream_decoder.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace tavro::render
{
namespace
{
    // Quotes the full path so that a path with spaces still reads as one item inside an error
    // message.
    juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }

    /** JUCE's format for a WAV, FLAC or Ogg Vorbis file. */
    std::unique_ptr<juce::AudioFormat> makeFormat (Container container)
    {
        if (container == Container::flac)
            return std::make_unique<juce::FlacAudioFormat>();

        if (container == Container::ogg)
            return std::make_unique<juce::OggVorbisAudioFormat>();

        // Anything that is neither FLAC nor Ogg falls to WAV; this covers the wav output container
        // as well as any other value.
        return std::make_unique<juce::WavAudioFormat>();
    }

    // Reached only for a path that stat found and that is neither a folder nor a regular file; the
    // words are placed after "it is " in the message.
    juce::String describeFileType (mode_t mode)
    {
        if (S_ISFIFO (mode))
            return "a FIFO";

        if (S_ISSOCK (mode))
            return "a socket";

        if (S_ISCHR (mode) || S_ISBLK (mode))
            return "a device";

        return "not a regular file";
    }

    /** JUCE's reader for a compressed stream, from the start of the file. */
    std::unique_ptr<juce::AudioFormatReader> createStreamReader (std::unique_ptr<juce::FileInputStream> stream, Container container)
    {
        // recogniseContainer has already consumed up to 12 bytes, so the stream is rewound before
        // JUCE parses the header; a stream that cannot seek yields no reader, which openAudioInput
        // reports as a damaged file.
        if (! stream->setPosition (0))
            return {};

        // The stream is released into createReaderFor with deleteStreamIfOpeningFails set, so JUCE
        // frees it whether or not a reader comes back.
        return std::unique_ptr<juce::AudioFormatReader> (makeFormat (container)->createReaderFor (stream.release(), true));
    }

    //==============================================================================
    /** Decodes a FLAC file whole, as libFLAC checks it: every frame, and the MD5 signature of
        the audio against the one in its STREAMINFO. */
    class FlacFileCheck
    {
    public:
        // Passes only if libFLAC decodes to the end with no error callback, the MD5 is present and
        // matches, STREAMINFO declares exactly frames and numChannels, and the decoded block sizes
        // add up to frames. For example, 48000 frames written but a file that ends after 40960
        // leaves decodedFrames at 40960 and fails.
        juce::Result check (const juce::File& file, juce::int64 frames, int numChannels)
        {
            auto* decoder = FLAC__stream_decoder_new();

            if (decoder == nullptr)
                return juce::Result::fail ("cannot check the output: no FLAC decoder");

            // libFLAC accepts this setting only before the decoder is initialised, so it must come
            // ahead of init_file.
            FLAC__stream_decoder_set_md5_checking (decoder, true);
            bool decoded = FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), write, metadata, error, this)
                           == FLAC__STREAM_DECODER_INIT_STATUS_OK;
            // The && skips decoding when init failed; requiring END_OF_STREAM rules out a decoder
            // that stopped early in an aborted or error state.
            decoded = decoded && FLAC__stream_decoder_process_until_end_of_stream (decoder)
                      && FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_END_OF_STREAM;
            // finish runs on every path, decoded or not, so that the decoder is finished before it
            // is deleted.
            const bool signatureMatches = FLAC__stream_decoder_finish (decoder); // false when the MD5 differs
            FLAC__stream_decoder_delete (decoder);

            // A signature left all zero is refused here, although libFLAC would accept it, so a
            // file whose encoder never finished cannot pass.
            if (! decoded || damaged || ! signatureMatches || ! signed_ || declaredFrames != (FLAC__uint64) frames
                || decodedFrames != frames || declaredChannels != (unsigned) numChannels)
                return juce::Result::fail ("the output could not be written completely (is the disk full?)");

            return juce::Result::ok();
        }

    private:
        // blocksize counts samples per channel in the frame, so summing it over every frame gives
        // the total frame count of the stream.
        static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const*, void* self)
        {
            static_cast<FlacFileCheck*> (self)->decodedFrames += frame->header.blocksize;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        // total_samples of 0 means an unknown length in STREAMINFO; it then cannot equal a nonzero
        // frame count, so such a file fails the check.
        static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* self)
        {
            if (block->type != FLAC__METADATA_TYPE_STREAMINFO)
                return;

            auto& check = *static_cast<FlacFileCheck*> (self);
            const auto& info = block->data.stream_info;
            check.declaredFrames = info.total_samples;
            check.declaredChannels = info.channels;

            // An encoder that never finished leaves the signature all zero, which libFLAC
            // takes as "not computed" and does not check.
            for (const auto byte : info.md5sum)
                check.signed_ = check.signed_ || byte != 0;
        }

        // Any decoding error, even one that libFLAC recovers from and decodes past, marks the file
        // as damaged.
        static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self)
        {
            static_cast<FlacFileCheck*> (self)->damaged = true;
        }

        // These fields are set by the static callbacks through the client pointer given at init
        // and are never reset, so each object serves one check call.
        juce::int64 decodedFrames = 0;
        FLAC__uint64 declaredFrames = 0;
        unsigned declaredChannels = 0;
        bool signed_ = false, damaged = false;
    };
} // namespace

// stat follows symbolic links, so a link to a readable regular file passes. ENOENT and ENOTDIR (a
// path component is a file) both read "no such file"; every other error uses the system's text in
// lower case.
std::optional<juce::String> whyNotAReadableFile (const juce::File& file)
{
    struct stat info
    {
    };

    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? juce::String ("no such file") : juce::String (std::strerror (errno)).toLowerCase();

    if (S_ISDIR (info.st_mode))
        return juce::String ("it is a folder");

    if (! S_ISREG (info.st_mode))
        return "it is " + describeFileType (info.st_mode) + ", not a regular file";

    // Access is tested last, so a missing path or a path of the wrong type gets the more specific
    // reason.
    if (! file.hasReadAccess())
        return juce::String ("permission denied");

    return std::nullopt;
}

juce::Result openAudioInput (const juce::File& file, AudioInput& input)
{
    if (const auto why = whyNotAReadableFile (file))
        return juce::Result::fail ("cannot read " + quoted (file) + ": " + *why);

    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (stream->failedToOpen())
        return juce::Result::fail ("cannot read " + quoted (file) + ": " + stream->getStatus().getErrorMessage());

    juce::uint8 head[12] {};
    // read returns -1 on failure or fewer than 12 bytes for a short file; jmax turns a failure
    // into an empty head, which recogniseContainer sees as zero bytes.
    const auto container = recogniseContainer (head, (size_t) juce::jmax (0, stream->read (head, sizeof (head))));
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 claimedFrames = 0;

    switch (container)
    {
        case Container::wav:
        case Container::aiff:
        {
            PcmLayout layout;

            if (const auto read = readPcmLayout (*stream, layout); read.failed())
                return juce::Result::fail ("cannot read " + quoted (file) + ": " + read.getErrorMessage());

            // Refused here, before any reader is made; the lengthInSamples test further down
            // catches the same case for FLAC and Ogg.
            if (layout.frames == 0)
                return juce::Result::fail (quoted (file) + " holds no audio");

            // The header's claim is kept apart from layout.frames, which the reader uses as its
            // length.
            claimedFrames = layout.claimedFrames;
            reader = createPcmReader (std::move (stream), layout);
            break;
        }

        case Container::flac:
        case Container::ogg:
            reader = createStreamReader (std::move (stream), container);

            // For a compressed stream, the claim is the length the reader reports at open, before
            // any audio has been read.
            if (reader != nullptr)
                claimedFrames = reader->lengthInSamples;
            break;

        case Container::unknown:
            return juce::Result::fail ("cannot read " + quoted (file) + ": not a WAV, AIFF, FLAC or Ogg Vorbis file");
    }

    // A null reader can also come from createPcmReader; the message then names neither format and
    // says "audio".
    if (reader == nullptr)
        return juce::Result::fail ("cannot read " + quoted (file) + ": a damaged " + (container == Container::flac ? "FLAC" : container == Container::ogg ? "Ogg Vorbis"
                                                                                                                                                          : "audio")
                                   + " file (its stream does not open)");

    if (reader->numChannels != 1 && reader->numChannels != 2)
        return juce::Result::fail (quoted (file) + " has " + juce::String (reader->numChannels) + " channels: TAVRO processes mono or stereo only");

    // Written as a negated range so that NaN also fails, since every comparison with NaN is false.
    if (! (reader->sampleRate > 0.0 && reader->sampleRate < 1.0e9))
        return juce::Result::fail ("cannot read " + quoted (file) + ": its header gives no valid sample rate");

    // Also rejects a FLAC or Ogg stream whose header gives a length of zero or less.
    if (reader->lengthInSamples <= 0)
        return juce::Result::fail (quoted (file) + " holds no audio");

    // input is only assigned on success; every failure above leaves it as it was.
    input.reader = std::move (reader);
    input.claimedFrames = claimedFrames;
    return juce::Result::ok();
}

// For example, bitsPerSample 32 with floatingPoint set and a wav container gives "32-bit float
// WAV".
juce::String OutputEncoding::describe() const
{
    return juce::String (bitsPerSample) + "-bit " + (floatingPoint ? "float " : "")
           + (container == Container::flac ? "FLAC" : "WAV");
}

// canHandleFile matches the extension, and WAV is tried first. A float request forces 32 bits and
// refuses FLAC; otherwise bits replaces the default of 24 only when given. The value of bits is
// not range-checked here; the command line only lets 16 or 24 through. encoding is written only on
// success.
juce::Result chooseOutputEncoding (const juce::File& output, std::optional<int> bits, bool floatingPoint,
                                   OutputEncoding& encoding)
{
    OutputEncoding chosen;

    if (juce::WavAudioFormat().canHandleFile (output))
        chosen.container = Container::wav;
    else if (juce::FlacAudioFormat().canHandleFile (output))
        chosen.container = Container::flac;
    else
        return juce::Result::fail ("cannot write " + quoted (output) + ": the output must end in .wav or .flac");

    if (floatingPoint)
    {
        if (chosen.container == Container::flac)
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

    // JUCE's FileOutputStream opens an existing file positioned at its end, so rewinding and
    // truncating are what make an existing file get replaced rather than appended to.
    if (! stream->openedOk() || ! stream->setPosition (0) || ! stream->truncate().wasOk())
        return juce::Result::fail ("cannot write " + quoted (file) + ": " + stream->getStatus().getErrorMessage());

    auto format = makeFormat (encoding.container);
    // The quality option index passed to the writer is 5 for FLAC and 0 for WAV.
    const int quality = encoding.container == Container::flac ? 5 : 0;
    // The stream is lent with get(), not released: if no writer is made, the unique_ptr still owns
    // the stream and deletes it on the early return.
    std::unique_ptr<juce::AudioFormatWriter> created (format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels,
                                                                               encoding.bitsPerSample, {}, quality));

    if (created == nullptr)
        return juce::Result::fail ("cannot write " + encoding.describe() + " at " + juce::String (juce::roundToInt (sampleRate)) + " Hz");

    stream.release(); // the writer owns it now
    writer = std::move (created);
    return juce::Result::ok();
}

// A FLAC file is decoded whole. A WAV is re-parsed, and both its header claim and its held frames
// must equal frames. For example, a header still claiming 0 frames, or 48000 claimed with only
// 30000 present, fails.
juce::Result checkWrittenFile (const juce::File& file, const OutputEncoding& encoding, juce::int64 frames, int numChannels)
{
    if (encoding.container == Container::flac)
        return FlacFileCheck().check (file, frames, numChannels);

    juce::FileInputStream stream (file);
    PcmLayout layout;

    if (stream.failedToOpen() || readPcmLayout (stream, layout).failed() || layout.claimedFrames != frames || layout.frames != frames
        || layout.numChannels != numChannels)
        return juce::Result::fail ("the output could not be written completely (is the disk full?)");

    return juce::Result::ok();
}
} // namespace tavro::render
