/*
 * Reads the layout of an uncompressed WAV, RF64, BW64, AIFF or AIFF-C file by walking its chunks,
 * and builds a JUCE reader over the samples. readPcmLayout recognises the first twelve bytes and
 * calls readWav or readAiff. Each of these sets up a ChunkKind whose callbacks fill a PcmLayout as
 * walkChunks meets the format and sample chunks, and walkChunks then counts the whole frames the
 * file really holds. createPcmReader puts a freshly written minimal header in front of exactly
 * those sample bytes through PlainPcmStream and passes that stream to JUCE's WAV or AIFF format.
 * JUCE therefore never sees the file's own chunks, and the layout must come from readPcmLayout on
 * the same file.
 */
#include "PcmContainer.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace tavro::render
{
namespace
{
    using juce::ByteOrder;

    bool is (const juce::uint8* p, const char* fourCharacters) { return std::memcmp (p, fourCharacters, 4) == 0; }

    /** A chunk's name as the user can read it: unprintable bytes become '?'. */
    juce::String chunkName (const juce::uint8* p)
    {
        juce::String name;

        for (int i = 0; i < 4; ++i)
            name << (p[i] >= 0x20 && p[i] < 0x7f ? (char) p[i] : '?');

        return "'" + name + "'";
    }

    // True only when the seek succeeds and all size bytes arrive.
    bool readAt (juce::InputStream& in, juce::int64 position, juce::uint8* destination, int size)
    {
        return in.setPosition (position) && in.read (destination, size) == size;
    }

    juce::Result unreadableFormat (const char* kind, int channels, int bits, int frameBytes)
    {
        return juce::Result::fail (juce::String ("a ") + kind + " sample format it cannot read: " + juce::String (channels) + " channels of "
                                   + juce::String (bits) + " bits in frames of " + juce::String (frameBytes) + " bytes");
    }

    /** How a file of one kind names its chunks and reads those that matter: the format chunk
        (its first bytes and size), the samples' chunk (its first bytes, where its body starts,
        and its size, which it may correct: it sets where the samples start and gives the bytes
        it claims for them), and any other chunk. */
    struct ChunkKind
    {
        const char* name;
        bool bigEndian;
        const char* formatId;
        const char* samplesId;
        std::function<juce::Result (const juce::uint8* start, juce::int64 size)> readFormat;
        std::function<juce::int64 (const juce::uint8* start, juce::int64 body, juce::int64& size)> readSamples;
        std::function<juce::Result (const juce::uint8* id, const juce::uint8* start, juce::int64 size)> readOther;
    };

    /** The chunks after a file's twelve-byte header, as RIFF (sizes little-endian) and IFF (big-
        endian) lay them out, until the file ends or the format and the samples are found. The
        samples' chunk may claim more than the file holds (the walk ends there); any other chunk
        that does is damage, and so is a file without a format chunk before its samples. The
        frames are those the header claims, cut at the end of the file. */
    juce::Result walkChunks (juce::InputStream& in, juce::int64 fileSize, const ChunkKind& kind, PcmLayout& layout)
    {
        bool haveFormat = false, haveSamples = false;
        juce::int64 claimedBytes = 0;

        // Chunks start at byte 12, after the container ID, its size and the form type. The walk
        // ends once both the format and the samples have been seen, or when no room is left for an
        // eight-byte chunk header.
        for (juce::int64 position = 12; ! (haveFormat && haveSamples) && position + 8 <= fileSize;)
        {
            // The start buffer is zero-filled, so for a body shorter than 40 bytes the readers see
            // zeros past its end.
            juce::uint8 header[8], start[40] {};

            if (! readAt (in, position, header, 8))
                break;

            const auto body = position + 8;
            // The 32-bit size is read unsigned, so it is never negative and can reach 4 GiB.
            auto size = (juce::int64) (kind.bigEndian ? ByteOrder::bigEndianInt (header + 4) : ByteOrder::littleEndianInt (header + 4));
            const bool samples = is (header, kind.samplesId);

            // The samples chunk is exempt here, because its claim is cut to the file's end after
            // the walk.
            if (! samples && body + size > fileSize)
                return juce::Result::fail (juce::String ("a damaged ") + kind.name + " file: its " + chunkName (header) + " chunk runs past the end of the file");

            // At most 40 bytes of the body are read, never past the file's end. A short read is
            // not an error and leaves zeros in the buffer.
            readAt (in, body, start, (int) juce::jmin (size, (juce::int64) sizeof (start), fileSize - body));
            auto read = juce::Result::ok();

            // readSamples may rewrite size, as RF64's placeholder size does, and the next chunk's
            // position is then computed from the new size.
            if (samples)
                claimedBytes = kind.readSamples (start, body, size);
            else if (is (header, kind.formatId))
                read = kind.readFormat (start, size);
            else if (kind.readOther)
                read = kind.readOther (header, start, size);

            if (read.failed())
                return read;

            haveSamples = haveSamples || samples;
            haveFormat = haveFormat || is (header, kind.formatId);
            // Chunk bodies are padded to an even length: a 13-byte body is followed by one pad
            // byte, so the next chunk starts 14 bytes after the body's start.
            position = body + size + (size & 1);
        }

        if (! haveFormat)
            return juce::Result::fail (juce::String ("a damaged ") + kind.name + " file: no '" + kind.formatId + "' chunk before its samples");

        // A format without a samples chunk, or a samples chunk that claims no bytes, gives zero
        // frames and is not refused.
        if (! haveSamples || claimedBytes <= 0)
            return juce::Result::ok(); // no frames

        // A WAV file counts its frames by the size of its samples; AIFF's common chunk counts
        // them, and its sound chunk's own size may say less or more.
        if (! layout.aiff)
            layout.claimedFrames = claimedBytes / layout.bytesPerFrame();

        // For example, a 16-bit stereo WAV has 4 bytes per frame. If its data chunk claims 4000
        // bytes but the file ends 2002 bytes after dataStart, the bytes are limited to 2002 and
        // the count is 500 frames, with the partial frame dropped. If dataStart lies past the end
        // of the file, the count is 0.
        const auto claimed = juce::jmin (claimedBytes, layout.claimedFrames * layout.bytesPerFrame());
        layout.frames = juce::jlimit ((juce::int64) 0, claimed, fileSize - layout.dataStart) / layout.bytesPerFrame();
        return juce::Result::ok();
    }

    //==============================================================================
    // The extensible format's sub-format GUIDs end with these 14 bytes.
    constexpr juce::uint8 guidTail[] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

    // The fields sit at fixed offsets: format tag at 0, channels at 2, rate at 4, block align at
    // 12 and bits at 14. Without the extensible form, the container is the bits rounded up to
    // whole bytes, so 12 bits give 16.
    juce::Result readWavFormat (const juce::uint8* fmt, juce::int64 size, PcmLayout& layout)
    {
        if (size < 16)
            return juce::Result::fail ("a damaged WAV file: its 'fmt ' chunk is too short");

        auto tag = ByteOrder::littleEndianShort (fmt);
        const auto channels = (int) ByteOrder::littleEndianShort (fmt + 2);
        const auto rate = ByteOrder::littleEndianInt (fmt + 4);
        const auto blockAlign = (int) ByteOrder::littleEndianShort (fmt + 12);
        const auto bits = (int) ByteOrder::littleEndianShort (fmt + 14);
        auto validBits = bits;
        auto containerBits = (bits + 7) / 8 * 8;

        // In the extensible form the bits field is the container's size, and the valid bits at
        // offset 18 may be fewer, for example 24 valid bits in 32-bit containers. The real tag is
        // then read from the sub-format at offset 24, and a valid-bits field of zero means all
        // bits are valid.
        if (tag == 0xfffe)
        {
            if (size < 40 || std::memcmp (fmt + 26, guidTail, sizeof (guidTail)) != 0)
                return juce::Result::fail ("a WAV file of a format it does not know (an extensible format without a known sub-format)");

            tag = ByteOrder::littleEndianShort (fmt + 24);
            containerBits = bits;
            validBits = ByteOrder::littleEndianShort (fmt + 18) != 0 ? (int) ByteOrder::littleEndianShort (fmt + 18) : bits;
        }

        // Only tag 1, integer PCM, and tag 3, IEEE float, are read.
        if (tag != 1 && tag != 3)
            return juce::Result::fail ("a compressed WAV (format 0x" + juce::String::toHexString ((int) tag).paddedLeft ('0', 4)
                                       + "), which this program does not decode: convert it to PCM first");

        if (channels == 0)
            return juce::Result::fail ("a damaged WAV file: its format gives no channels");

        if (rate == 0 || rate > 0x7fffffffu)
            return juce::Result::fail ("a damaged WAV file: its sample rate of " + juce::String (rate) + " Hz is not one it can use");

        // The block align must split evenly among the channels, and each share must equal the
        // container size. A stereo 24-bit file with a block align of 6 gives 3-byte containers and
        // fits; a block align of 8 gives 4-byte containers against 24 container bits and is
        // refused. Floats fit only as 32 bits in 4 bytes or 64 bits in 8; integers fit in 1 to 4
        // bytes.
        const auto containerBytes = blockAlign / channels;
        const bool floating = tag == 3;
        const bool fits = blockAlign % channels == 0 && containerBits == 8 * containerBytes && validBits >= 1 && validBits <= containerBits
                          && (floating ? (containerBytes == 4 && validBits == 32) || (containerBytes == 8 && validBits == 64)
                                       : containerBytes >= 1 && containerBytes <= 4);

        if (! fits)
            return unreadableFormat ("WAV", channels, validBits, blockAlign);

        layout.numChannels = channels;
        // bitsPerSample keeps the valid bits, while bytesPerSample keeps the container size.
        layout.bitsPerSample = validBits;
        layout.bytesPerSample = containerBytes;
        layout.floatingPoint = floating;
        layout.sampleRate = (double) rate;
        return juce::Result::ok();
    }

    juce::Result readWav (juce::InputStream& in, juce::int64 fileSize, const juce::uint8* head, PcmLayout& layout)
    {
        // RF64 and BW64 keep their large sizes in a 'ds64' chunk, and their usual size fields then
        // hold 0xffffffff.
        const bool rf64 = is (head, "RF64") || is (head, "BW64");
        juce::uint64 rf64DataSize = 0;

        ChunkKind wav { "WAV", false, "fmt ", "data", {}, {}, {} };
        wav.readFormat = [&layout] (const juce::uint8* start, juce::int64 size)
        { return readWavFormat (start, size, layout); };
        wav.readSamples = [&] (const juce::uint8*, juce::int64 body, juce::int64& size)
        {
            // A data size of 0xffffffff is replaced by the size taken from 'ds64', capped at half
            // the int64 maximum so that body + size stays within int64. This uses a 'ds64' met
            // earlier in the walk; otherwise the stored size is still 0.
            if (rf64 && size == 0xffffffff)
                size = (juce::int64) juce::jmin (rf64DataSize, (juce::uint64) std::numeric_limits<juce::int64>::max() / 2);

            layout.dataStart = body;
            return size;
        };
        wav.readOther = [&] (const juce::uint8* id, const juce::uint8* start, juce::int64 size)
        {
            if (! rf64 || ! is (id, "ds64"))
                return juce::Result::ok();

            // The data size is the second 64-bit field of 'ds64', after the RIFF size.
            rf64DataSize = ByteOrder::littleEndianInt64 (start + 8);
            return size < 24 ? juce::Result::fail ("a damaged RF64 file: its 'ds64' chunk is too short") : juce::Result::ok();
        };

        return walkChunks (in, fileSize, wav, layout);
    }

    //==============================================================================
    juce::Result readAiffCommon (const juce::uint8* comm, juce::int64 size, bool aifc, PcmLayout& layout)
    {
        // COMM holds channels at offset 0, frames at 2, bits at 6 and the 80-bit rate at 8; AIFF-C
        // adds the compression type at 18.
        if (size < (aifc ? 22 : 18))
            return juce::Result::fail ("a damaged AIFF file: its 'COMM' chunk is too short");

        const auto channels = (int) ByteOrder::bigEndianShort (comm);
        const auto bits = (int) ByteOrder::bigEndianShort (comm + 6);
        const auto* rate = comm + 8;
        // AIFF states its frame count here, and walkChunks keeps this count instead of deriving it
        // from the sound chunk.
        layout.claimedFrames = ByteOrder::bigEndianInt (comm + 2);
        layout.bigEndian = true;

        if (aifc)
        {
            const auto* compression = comm + 18;

            // "sowt" means little-endian integers, "fl32" or "FL32" means 32-bit floats, and
            // "NONE" or "twos" means big-endian integers.
            if (is (compression, "sowt"))
                layout.bigEndian = false;
            else if (is (compression, "fl32") || is (compression, "FL32"))
                layout.floatingPoint = true;
            else if (! is (compression, "NONE") && ! is (compression, "twos"))
                return juce::Result::fail ("an AIFF-C file of compressed or unsupported samples (" + chunkName (compression) + "), which this program does not decode");
        }

        if (channels == 0)
            return juce::Result::fail ("a damaged AIFF file: its format gives no channels");

        // Samples are held in whole bytes, so 20 bits take 3.
        const auto containerBytes = (bits + 7) / 8;

        if (bits < 1 || bits > 32 || (layout.floatingPoint && bits != 32))
            return unreadableFormat ("AIFF", channels, bits, channels * containerBytes);

        // The rate is an 80-bit extended float; JUCE's reader takes 2 Hz up to 2^30 Hz.
        const auto exponent = (int) (ByteOrder::bigEndianShort (rate) & 0x7fff);
        // The value is the 64-bit mantissa times two to the power of the exponent minus its bias
        // of 16383 and minus 63. For 44100 Hz the exponent is 16383 + 15, since 44100 lies between
        // 2^15 and 2^16.
        const auto value = std::ldexp ((double) ByteOrder::bigEndianInt64 (rate + 2), exponent - 16383 - 63);

        // A set sign bit is refused. Exponents 0x4000 to 0x401c cover 2 up to just below 2^30. The
        // negated test also catches a zero mantissa.
        if ((rate[0] & 0x80) != 0 || exponent < 0x4000 || exponent > 0x401c || ! (value >= 2.0))
            return juce::Result::fail ("a damaged AIFF file: its sample rate is not one it can use");

        layout.aiff = true;
        layout.numChannels = channels;
        layout.bitsPerSample = bits;
        layout.bytesPerSample = containerBytes;
        layout.sampleRate = value;
        // The raw ten bytes are kept so that plainAiffHeader can copy the rate unchanged instead
        // of rebuilding it from a double.
        std::memcpy (layout.aiffRate, rate, sizeof (layout.aiffRate));
        return juce::Result::ok();
    }

    juce::Result readAiff (juce::InputStream& in, juce::int64 fileSize, const juce::uint8* head, PcmLayout& layout)
    {
        // The form type at byte 8 tells AIFF-C apart from AIFF.
        const bool aifc = is (head + 8, "AIFC");

        ChunkKind aiff { "AIFF", true, "COMM", "SSND", {}, {}, {} };
        aiff.readFormat = [&layout, aifc] (const juce::uint8* start, juce::int64 size)
        { return readAiffCommon (start, size, aifc, layout); };
        // The SSND body starts with a 4-byte offset and a 4-byte block size. With an offset of 0,
        // the samples start 8 bytes into the body and the claim is size minus 8. An offset larger
        // than the chunk makes the claim zero or less, which walkChunks reads as no frames.
        aiff.readSamples = [&] (const juce::uint8* start, juce::int64 body, juce::int64& size)
        {
            // The samples start after an offset and a block size, and the offset's bytes.
            layout.dataStart = body + 8 + (juce::int64) ByteOrder::bigEndianInt (start);
            return size - 8 - (juce::int64) ByteOrder::bigEndianInt (start);
        };

        return walkChunks (in, fileSize, aiff, layout);
    }

    //==============================================================================
    /** A plain file: a header of the layout's own, then the file's samples, and nothing else. */
    class PlainPcmStream final : public juce::InputStream
    {
    public:
        // Both streams own their sources, so destroying this stream closes the file.
        PlainPcmStream (const juce::MemoryBlock& headerToUse, std::unique_ptr<juce::InputStream> file, juce::int64 dataStart, juce::int64 dataLength)
            : header (headerToUse, true)
            , samples (file.release(), dataStart, dataLength, true)
            , length ((juce::int64) headerToUse.getSize() + dataLength)
        {
        }

        juce::int64 getTotalLength() override { return length; }
        bool isExhausted() override { return position >= length; }
        juce::int64 getPosition() override { return position; }

        // Any position is accepted and clamped to the stream's length, so the call never fails.
        bool setPosition (juce::int64 newPosition) override
        {
            position = juce::jlimit ((juce::int64) 0, length, newPosition);
            return true;
        }

        int read (void* destination, int maxBytes) override
        {
            const auto headerSize = header.getTotalLength();
            auto* out = static_cast<char*> (destination);
            int done = 0;

            // A read that spans the boundary takes the header part first and the rest from the
            // samples. For example, with a 44-byte header, position 40 and 10 bytes asked, 4
            // header bytes are read and then 6 bytes from sample offset 0.
            if (position < headerSize && header.setPosition (position))
                done = header.read (out, maxBytes);

            // A failed sample read returns -1, which counts as no bytes.
            if (done < maxBytes && position + done < length && samples.setPosition (position + done - headerSize))
                done += juce::jmax (0, samples.read (out + done, maxBytes - done));

            position += done;
            return done;
        }

    private:
        juce::MemoryInputStream header;
        juce::SubregionStream samples;
        const juce::int64 length;
        juce::int64 position = 0;
    };

    // The plain header is RIFF (12 bytes), a 16-byte 'fmt ' chunk and a 'data' header: 44 bytes,
    // with the RIFF size counting the 36 bytes after "WAVE" plus the data. Close to 4 GiB it
    // becomes RF64: both size fields hold -1, and a 28-byte 'ds64' chunk carries the RIFF size,
    // data size and frame count.
    juce::MemoryBlock plainWavHeader (const PcmLayout& layout, juce::int64 dataBytes)
    {
        juce::MemoryOutputStream out;
        const bool rf64 = dataBytes > 0xffffffffll - 100;
        out.write (rf64 ? "RF64" : "RIFF", 4);
        out.writeInt (rf64 ? -1 : (int) (juce::uint32) (36 + dataBytes));
        out.write ("WAVE", 4);

        if (rf64)
        {
            out.write ("ds64", 4);
            out.writeInt (28);
            out.writeInt64 (36 + 36 + dataBytes);
            out.writeInt64 (dataBytes);
            out.writeInt64 (layout.frames);
            out.writeInt (0);
        }

        out.write ("fmt ", 4);
        out.writeInt (16);
        out.writeShort (layout.floatingPoint ? 3 : 1);
        out.writeShort ((short) layout.numChannels);
        out.writeInt ((int) layout.sampleRate);
        out.writeInt ((int) (juce::uint32) ((juce::int64) layout.sampleRate * layout.bytesPerFrame())); // informative only
        out.writeShort ((short) layout.bytesPerFrame());
        // The bits field gives the container's width, so the header describes the bytes as they
        // are stored.
        out.writeShort ((short) (8 * layout.bytesPerSample));
        out.write ("data", 4);
        out.writeInt (rf64 ? -1 : (int) (juce::uint32) dataBytes);
        return out.getMemoryBlock();
    }

    // The header is always AIFF-C. The FORM size counts "AIFC" (4), FVER (12), COMM with its
    // header (32) and the SSND header with its offset and block size (16), plus the data.
    juce::MemoryBlock plainAiffHeader (const PcmLayout& layout, juce::int64 dataBytes)
    {
        juce::MemoryOutputStream out;
        out.write ("FORM", 4);
        out.writeIntBigEndian ((int) (juce::uint32) (4 + 12 + 32 + 16 + dataBytes));
        out.write ("AIFC", 4);
        out.write ("FVER", 4);
        out.writeIntBigEndian (4);
        out.writeIntBigEndian ((int) 0xa2805140);
        out.write ("COMM", 4);
        out.writeIntBigEndian (24);
        // The 24-byte COMM body holds channels (2), frames (4), bits (2), the rate (10), the
        // compression type (4) and an empty name (2).
        out.writeShortBigEndian ((short) layout.numChannels);
        out.writeIntBigEndian ((int) (juce::uint32) layout.frames);
        out.writeShortBigEndian ((short) (8 * layout.bytesPerSample));
        out.write (layout.aiffRate, sizeof (layout.aiffRate));
        // The compression type states what readAiffCommon found: floats, big-endian integers or
        // little-endian integers.
        out.write (layout.floatingPoint ? "fl32" : layout.bigEndian ? "NONE"
                                                                    : "sowt",
                   4);
        out.writeShort (0); // an empty name, padded to an even length
        out.write ("SSND", 4);
        // The SSND size counts the offset and block-size fields, both written as zero, so the
        // samples follow straight after them.
        out.writeIntBigEndian ((int) (juce::uint32) (8 + dataBytes));
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);
        return out.getMemoryBlock();
    }
} // namespace

// WAV and AIFF need 12 bytes so the form type can be checked, while FLAC and Ogg are known by
// their first 4 bytes alone. readPcmLayout accepts only WAV and AIFF.
Container recogniseContainer (const void* firstBytes, size_t size)
{
    const auto* p = static_cast<const juce::uint8*> (firstBytes);

    if (size >= 12 && (is (p, "RIFF") || is (p, "RF64") || is (p, "BW64")) && is (p + 8, "WAVE"))
        return Container::wav;

    if (size >= 12 && is (p, "FORM") && (is (p + 8, "AIFF") || is (p + 8, "AIFC")))
        return Container::aiff;

    if (size >= 4 && is (p, "fLaC"))
        return Container::flac;

    if (size >= 4 && is (p, "OggS"))
        return Container::ogg;

    return Container::unknown;
}

juce::Result readPcmLayout (juce::InputStream& file, PcmLayout& layout)
{
    // The layout is reset so that no field from an earlier file survives a failure partway
    // through.
    layout = {};
    juce::uint8 head[12] {};
    // A file too short for 12 bytes is read as unknown.
    const auto container = readAt (file, 0, head, 12) ? recogniseContainer (head, sizeof (head)) : Container::unknown;

    if (container == Container::wav)
        return readWav (file, file.getTotalLength(), head, layout);

    if (container == Container::aiff)
        return readAiff (file, file.getTotalLength(), head, layout);

    return juce::Result::fail ("not a WAV or AIFF file");
}

std::unique_ptr<juce::AudioFormatReader> createPcmReader (std::unique_ptr<juce::InputStream> file, const PcmLayout& layout)
{
    // Only whole frames are exposed, so the stream ends at the last complete frame.
    const auto dataBytes = layout.frames * layout.bytesPerFrame();
    const auto header = layout.aiff ? plainAiffHeader (layout, dataBytes) : plainWavHeader (layout, dataBytes);
    // createReaderFor is asked to delete the stream if it cannot open it; otherwise the returned
    // reader owns the stream.
    auto* plain = new PlainPcmStream (header, std::move (file), layout.dataStart, dataBytes);

    if (layout.aiff)
        return std::unique_ptr<juce::AudioFormatReader> (juce::AiffAudioFormat().createReaderFor (plain, true));

    return std::unique_ptr<juce::AudioFormatReader> (juce::WavAudioFormat().createReaderFor (plain, true));
}
} // namespace tavro::render
