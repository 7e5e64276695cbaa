/*
 * Builds, in memory, a corpus of intact and damaged audio files (WAV, RF64, AIFF, AIFF-C, FLAC and
 * Ogg Vorbis), each labelled with the outcome a reader should reach, an optional expected message,
 * a reference file to compare against and a frame count. Small byte helpers compose the RIFF and
 * FORM chunks by hand, and the seeded sample generators make every file the same on every run.
 * FLAC and Ogg files come from JUCE's own writers and are then patched in place. makeDamagedCorpus
 * runs the WAV, AIFF, FLAC and Ogg builders into one Corpus in that order, decodeReference decodes
 * an entry's reference with the JUCE reader picked by its first four bytes, and makeGoodWav gives
 * a plain 16-bit stereo WAV.
 */
#include "DamagedAudio.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace test_support
{
namespace
{
    using Outcome = DamageOutcome;
    using Bytes = juce::MemoryBlock;

    //==============================================================================
    // Byte building.

    Bytes concat (std::initializer_list<Bytes> parts)
    {
        // Parts are appended in list order, so an empty list gives an empty block.
        Bytes joined;

        for (const auto& part : parts)
            joined.append (part.getData(), part.getSize());

        return joined;
    }

    // Takes exactly four bytes and writes no terminator, so ids shorter than four letters must
    // carry their padding, as "cue " and "fmt " do.
    Bytes text (const char* fourCharacters) { return Bytes (fourCharacters, 4); }

    /** A number as the given count of bytes, least or most significant first. */
    Bytes number (juce::uint64 value, size_t size, bool bigEndian)
    {
        // Zero-filled, and bits above 8 * size are dropped. Example: number (0x1234, 2, true)
        // gives 12 34, and with bigEndian false it gives 34 12.
        Bytes bytes (size, true);

        for (size_t i = 0; i < size; ++i)
            static_cast<juce::uint8*> (bytes.getData())[i] = (juce::uint8) (value >> (8 * (bigEndian ? size - 1 - i : i)));

        return bytes;
    }

    // Little-endian helpers serve the RIFF/RF64 builders and big-endian ones the FORM (AIFF)
    // builders.
    Bytes le16 (int v) { return number ((juce::uint64) v, 2, false); }
    Bytes le32 (juce::uint32 v) { return number (v, 4, false); }
    Bytes le64 (juce::uint64 v) { return number (v, 8, false); }
    Bytes be16 (int v) { return number ((juce::uint64) v, 2, true); }
    Bytes be32 (juce::uint32 v) { return number (v, 4, true); }

    // Clamped to the block's size, so a cut at or past the end gives a full copy.
    Bytes prefix (const Bytes& bytes, size_t size) { return Bytes (bytes.getData(), juce::jmin (size, bytes.getSize())); }

    // Only end is clamped, so start must not exceed the clamped end. Example: slice (comm
    // (stereo16), 8, 26) drops the 8-byte id and size of the 26-byte COMM chunk and leaves its
    // 18-byte body.
    Bytes slice (const Bytes& bytes, size_t start, size_t end)
    {
        return Bytes (static_cast<const char*> (bytes.getData()) + start, juce::jmin (end, bytes.getSize()) - start);
    }

    // Not bounds-checked. The pointer is valid only until the block is resized.
    juce::uint8* at (Bytes& bytes, size_t offset) { return static_cast<juce::uint8*> (bytes.getData()) + offset; }

    // Copies every byte of bytes, so the destination must have room for all of them.
    void put (juce::uint8* destination, const Bytes& bytes) { std::memcpy (destination, bytes.getData(), bytes.getSize()); }

    /** Changes a few bytes in [start, end) at random: a new value, a flipped bit or a byte
        of 0x00 or 0xFF. */
    Bytes mutate (Bytes bytes, size_t start, size_t end, juce::int64 seed)
    {
        // Seeded, so a given seed damages the same bytes the same way on every run.
        juce::Random random (seed);
        // After clamping, the range must still be non-empty, because nextInt below needs a
        // positive bound.
        end = juce::jmin (end, bytes.getSize());

        // i starts at 1 to 4 and the loop runs that many times. Two changes may land on the same
        // byte.
        for (int i = 1 + random.nextInt (4); --i >= 0;)
        {
            // A position drawn uniformly from [start, end).
            auto* byte = at (bytes, start + (size_t) random.nextInt ((int) (end - start)));

            // Each of the four kinds of change is equally likely.
            switch (random.nextInt (4))
            {
                case 0:
                    *byte = (juce::uint8) random.nextInt (256);
                    break;
                // Flips one of the byte's eight bits.
                case 1:
                    *byte ^= (juce::uint8) (1 << random.nextInt (8));
                    break;
                case 2:
                    *byte = 0x00;
                    break;
                default:
                    *byte = 0xff;
                    break;
            }
        }

        // The block was taken by value, so the caller's copy is untouched.
        return bytes;
    }

    //==============================================================================
    // Sample data: tones and seeded noise, quantised to validBits and left-justified in
    // containers of containerBytes, interleaved.

    double sampleValue (int frame, int channel, juce::Random& noise)
    {
        // Time always runs at 44100 Hz, even for files declared at another rate (mono24 says
        // 48000), so only the header differs.
        const auto t = frame / 44100.0;
        // Channel 0 carries 220 Hz and every other channel 330 Hz. The peak is at most 0.45 + 0.15
        // + 0.1 = 0.7, so quantising never overflows. The noise is drawn once per sample, frame by
        // frame and channel by channel. integerSamples, floatSamples and toneBuffer all loop in
        // that order, so one seed gives the same signal in all three.
        return 0.45 * std::sin (juce::MathConstants<double>::twoPi * (channel == 0 ? 220.0 : 330.0) * t)
               + 0.15 * std::sin (juce::MathConstants<double>::twoPi * 2750.0 * t) + 0.1 * (noise.nextDouble() * 2.0 - 1.0);
    }

    Bytes integerSamples (int frames, int channels, int containerBytes, int validBits, bool bigEndian, int seed)
    {
        juce::Random noise (seed);
        // Zero-filled, sized frames * channels * containerBytes. Example: 6000 stereo 16-bit
        // frames give 24000 bytes.
        Bytes data ((size_t) (frames * channels * containerBytes), true);
        auto* out = at (data, 0);

        for (int n = 0; n < frames; ++n)
        {
            for (int c = 0; c < channels; ++c)
            {
                // 2^(validBits - 1), which is 32768 for 16 bits.
                const auto scale = (double) (1ll << (validBits - 1));
                // Example: a sample of 0.5 at 16 bits floors to 16384. Negative samples floor away
                // from zero.
                auto value = (juce::int64) std::floor (sampleValue (n, c, noise) * scale);
                // A multiplication rather than a shift, so negative values stay well defined. For
                // 12 bits in 2 bytes the factor is 16, leaving the low four bits zero. For 24 bits
                // in 3 bytes, or 32 in 4, it is 1.
                value *= (juce::int64) 1 << (containerBytes * 8 - validBits); // left-justified

                // Example: an 8-bit value of -64 is stored as 64, and 0 as 128.
                if (containerBytes == 1)
                    value += 128; // 8-bit WAV is unsigned

                for (int b = 0; b < containerBytes; ++b)
                {
                    // The unsigned cast gives two's-complement bytes. Example: 16-bit -2 is
                    // written fe ff little-endian and ff fe big-endian.
                    const auto shift = bigEndian ? 8 * (containerBytes - 1 - b) : 8 * b;
                    *out++ = (juce::uint8) ((juce::uint64) value >> shift);
                }
            }
        }

        return data;
    }

    // Same signal as integerSamples for the same seed. The single-precision path rounds each value
    // to float before writing, which the float64 WAV entries rely on when they compare against a
    // 32-bit reference.
    Bytes floatSamples (int frames, int channels, bool doublePrecision, bool bigEndian, int seed)
    {
        juce::Random noise (seed);
        // writeFloat and writeDouble write little-endian. The BigEndian variants serve AIFF-C.
        juce::MemoryOutputStream out;

        for (int n = 0; n < frames; ++n)
        {
            for (int c = 0; c < channels; ++c)
            {
                const auto v = sampleValue (n, c, noise);

                if (doublePrecision)
                    bigEndian ? out.writeDoubleBigEndian (v) : out.writeDouble (v);
                else
                    bigEndian ? out.writeFloatBigEndian ((float) v) : out.writeFloat ((float) v);
            }
        }

        return out.getMemoryBlock();
    }

    //==============================================================================
    // WAV and RF64.

    struct WavFormat
    {
        // A default WavFormat is 16-bit stereo PCM at 44100 Hz, with blockAlign and validBits
        // derived.
        int tag = 1; // 1 PCM, 3 float, 0xfffe extensible
        int channels = 2;
        juce::uint32 rate = 44100;
        int bits = 16;
        int blockAlign = 0; // 0: channels * whole bytes of bits
        int validBits = 0;  // extensible only; 0: bits
        bool floatSubFormat = false;

        // Bits are rounded up to whole bytes per channel. Example: 12-bit stereo gives 2 * 2 = 4.
        // An explicit blockAlign overrides this in both the block align and the byte rate.
        int align() const { return blockAlign != 0 ? blockAlign : channels * ((bits + 7) / 8); }
    };

    Bytes fmtBody (const WavFormat& f)
    {
        // The 16-byte common body: tag, channels, rate, byte rate (rate * align, 176400 for 16-bit
        // stereo at 44100), block align and bits.
        auto body = concat ({ le16 (f.tag), le16 (f.channels), le32 (f.rate), le32 (f.rate * (juce::uint32) f.align()), le16 (f.align()), le16 (f.bits) });

        // The extension makes the body 40 bytes. cbSize is 22 = 2 valid-bits + 4 mask + 16 GUID
        // bytes. The mask is 4 for mono and 3 for any other channel count. The GUID's first two
        // bytes are 3 for float and 1 for PCM, followed by the fixed tail.
        if (f.tag == 0xfffe)
        {
            // cbSize, valid bits, channel mask, then the sub-format GUID.
            const juce::uint8 guidTail[] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
            body = concat ({ body, le16 (22), le16 (f.validBits != 0 ? f.validBits : f.bits), le32 (f.channels == 1 ? 4u : 3u),
                             le16 (f.floatSubFormat ? 3 : 1), Bytes (guidTail, sizeof (guidTail)) });
        }

        return body;
    }

    // claimedSize lets the size field lie while the whole body is still written.
    Bytes chunk (const char* id, const Bytes& body, std::optional<juce::uint32> claimedSize = {})
    {
        auto bytes = concat ({ text (id), le32 (claimedSize.value_or ((juce::uint32) body.getSize())), body });

        // The pad byte follows the real body length, not the claim, and is never counted in the
        // size field. Example: a 3-byte body gives 8 + 3 + 1 = 12 bytes with size 3.
        if (body.getSize() % 2 != 0)
            bytes.append ("", 1);

        return bytes;
    }

    Bytes riff (const Bytes& chunks, std::optional<juce::uint32> claimedSize = {})
    {
        // The honest size is the chunks plus 4 for "WAVE". The riff-size-zero and riff-size-huge
        // entries override it.
        return concat ({ text ("RIFF"), le32 (claimedSize.value_or ((juce::uint32) chunks.getSize() + 4)), text ("WAVE"), chunks });
    }

    Bytes wav (const WavFormat& f, const Bytes& data, std::optional<juce::uint32> dataClaim = {})
    {
        // Only the data chunk's size field takes dataClaim. For the default format the header is
        // 12 + 24 + 8 = 44 bytes, so audio begins at offset 44, as the truncation entries assume.
        return riff (concat ({ chunk ("fmt ", fmtBody (f)), chunk ("data", data, dataClaim) }));
    }

    /** RF64: sizes in the ds64 chunk, the RIFF and data sizes marked 0xffffffff. */
    Bytes rf64 (const WavFormat& f, const Bytes& data, std::optional<juce::uint64> dataClaim = {})
    {
        // Built first so that its size is known for the RIFF size in ds64.
        const auto fmt = chunk ("fmt ", fmtBody (f));
        // A claim changes only the data size and sample count in ds64. The RIFF size below is
        // always computed from the real data.
        const auto dataSize = dataClaim.value_or (data.getSize());
        // The ds64 body is 8 + 8 + 8 + 4 = 28 bytes, a 36-byte chunk. The RIFF size is 4 ("WAVE")
        // + 36 + fmt + 8 (data header) + data. The sample count divides by align. Example: a claim
        // of 2^40 with align 4 gives 2^38. The final 0 is an empty table.
        const auto ds64 = chunk ("ds64", concat ({ le64 (4 + 36 + fmt.getSize() + 8 + data.getSize()), le64 (dataSize), le64 (dataSize / (juce::uint64) f.align()), le32 (0) }));
        // Both 32-bit size fields are 0xffffffff, so the sizes come from ds64. The data is written
        // bare, with no pad byte.
        return concat ({ text ("RF64"), le32 (0xffffffff), text ("WAVE"), ds64, fmt, text ("data"), le32 (0xffffffff), data });
    }

    //==============================================================================
    // AIFF and AIFF-C.

    /** An 80-bit extended float, as AIFF stores its sample rate. */
    Bytes extended (double value)
    {
        // Zero, negative and NaN values all leave the ten bytes zero, because NaN > 0.0 is false.
        juce::uint8 bytes[10] {};

        if (value > 0.0)
        {
            int exponent = 0;
            // Example: 44100 gives mantissa 44100 / 65536 and exponent 16.
            const auto mantissa = std::frexp (value, &exponent); // value = mantissa * 2^exponent, 0.5 <= mantissa < 1
            // The stored form is 1.f * 2^(exponent - 1) with bias 16383. Example: 16 - 1 + 16383 =
            // 16398 = 0x400e.
            const auto biased = exponent - 1 + 16383;
            // mantissa * 2^64 lies in [2^63, 2^64), so the explicit integer bit is the top bit.
            // Example: 44100 gives 0xac44 << 48, so the ten bytes are 40 0e ac 44 followed by six
            // zeros.
            const auto bits = (juce::uint64) std::ldexp (mantissa, 64);
            bytes[0] = (juce::uint8) (biased >> 8);
            bytes[1] = (juce::uint8) biased;

            for (int i = 0; i < 8; ++i)
                bytes[2 + i] = (juce::uint8) (bits >> (56 - 8 * i));
        }

        return Bytes (bytes, sizeof (bytes));
    }

    struct AiffFormat
    {
        // Defaults to stereo 16-bit at 44100 Hz. frames starts at 0, so callers set it. The
        // zero-frames entry keeps it at 0.
        int channels = 2;
        juce::uint32 frames = 0; // the COMM chunk's count
        int bits = 16;
        Bytes rate = extended (44100.0);
        const char* compression = nullptr; // AIFF-C's compression type; nullptr: plain AIFF
    };

    // Same as chunk but with a big-endian size, as FORM files store it. Padding again follows the
    // real body length.
    Bytes aiffChunk (const char* id, const Bytes& body, std::optional<juce::uint32> claimedSize = {})
    {
        auto bytes = concat ({ text (id), be32 (claimedSize.value_or ((juce::uint32) body.getSize())), body });

        if (body.getSize() % 2 != 0)
            bytes.append ("", 1);

        return bytes;
    }

    Bytes comm (const AiffFormat& f)
    {
        // 2 + 4 + 2 + 10 = 18 bytes for plain AIFF.
        auto body = concat ({ be16 (f.channels), be32 (f.frames), be16 (f.bits), f.rate });

        // AIFF-C adds the four-character type and a name whose length byte is 0, plus its pad
        // byte, giving 24 bytes.
        if (f.compression != nullptr)
            body = concat ({ body, text (f.compression), Bytes ("\0\0", 2) }); // an empty name, padded

        return aiffChunk ("COMM", body);
    }

    Bytes ssnd (const Bytes& data, juce::uint32 offset = 0, std::optional<juce::uint32> claimedSize = {})
    {
        // Body: offset, block size 0, offset zero bytes, then the samples. claimedSize changes
        // only the size field.
        return aiffChunk ("SSND", concat ({ be32 (offset), be32 (0), Bytes ((size_t) offset, true), data }),
                          claimedSize);
    }

    Bytes form (const char* type, const Bytes& chunks)
    {
        // The FORM size is always honest: the chunks plus 4 for the type.
        return concat ({ text ("FORM"), be32 ((juce::uint32) chunks.getSize() + 4), text (type), chunks });
    }

    Bytes aiff (const AiffFormat& f, const Bytes& data)
    {
        // AIFF-C gets an FVER chunk with a fixed version word ahead of COMM.
        if (f.compression != nullptr)
            return form ("AIFC", concat ({ aiffChunk ("FVER", be32 (0xa2805140)), comm (f), ssnd (data) }));

        return form ("AIFF", concat ({ comm (f), ssnd (data) }));
    }

    //==============================================================================
    // FLAC and Ogg Vorbis, written by JUCE's own writers.

    juce::AudioBuffer<float> toneBuffer (int channels, int frames, int seed)
    {
        // Same signal as the hand-built files, for the JUCE writers.
        juce::AudioBuffer<float> buffer (channels, frames);
        juce::Random noise (seed);

        for (int n = 0; n < frames; ++n)
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, n, (float) sampleValue (n, c, noise));

        return buffer;
    }

    /** Encodes with JUCE's writer into memory. */
    Bytes encodeToMemory (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, int bits, int quality)
    {
        // Written by a MemoryOutputStream constructed on this block, so result holds the file once
        // the writer is gone.
        Bytes result;
        {
            // The inner scope destroys the writer, and with it the stream, before result is
            // returned.
            auto stream = std::make_unique<juce::MemoryOutputStream> (result, false);
            // The stream is only borrowed here. Ownership passes in the next step, after the
            // writer exists.
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 44100.0, (unsigned int) audio.getNumChannels(), bits, {}, quality));
            jassert (writer != nullptr);
            stream.release(); // the writer owns it, and finishes the file when it goes
            // The whole buffer is written in one call, starting at sample 0.
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
        return result;
    }

    /** Where the frames of a FLAC stream begin: after its last metadata block. */
    size_t flacFramesStart (const Bytes& flac)
    {
        // Starts past the four-byte "fLaC" marker.
        size_t offset = 4;

        for (;;)
        {
            const auto* header = static_cast<const juce::uint8*> (flac.getData()) + offset;
            // Each metadata block header holds a last-block flag in the top bit of byte 0 and a
            // 24-bit big-endian length in bytes 1 to 3.
            const auto length = ((size_t) header[1] << 16) | ((size_t) header[2] << 8) | header[3];
            // Skips the 4-byte header and the body. The loop has no other bound, so it depends on
            // a block carrying the flag.
            offset += 4 + length;

            if ((header[0] & 0x80) != 0)
                return offset;
        }
    }

    /** Sets STREAMINFO's total sample count (36 bits at bytes 21 to 25 of the file). */
    Bytes withFlacTotal (Bytes flac, juce::uint64 total)
    {
        // The file begins with the 4-byte marker and a 4-byte block header, so STREAMINFO's body
        // starts at byte 8.
        auto* p = at (flac, 21);
        // Keeps byte 21's top nibble, which belongs to the preceding field, and puts total's bits
        // 32 to 35 in its low nibble. Example: (1 << 36) - 1 sets all 36 bits. 0 clears them.
        p[0] = (juce::uint8) ((p[0] & 0xf0) | ((total >> 32) & 0x0f));
        // The low 32 bits, big-endian, in bytes 22 to 25.
        put (p + 1, be32 ((juce::uint32) total));
        return flac;
    }

    /** The pages of an Ogg stream: offset and length of each. */
    std::vector<std::pair<size_t, size_t>> oggPages (const Bytes& ogg)
    {
        std::vector<std::pair<size_t, size_t>> pages;
        const auto* p = static_cast<const juce::uint8*> (ogg.getData());

        // Stops when fewer than 27 bytes remain. The capture pattern is not checked.
        for (size_t offset = 0; offset + 27 <= ogg.getSize();)
        {
            // Byte 26 of the fixed 27-byte header is the number of lacing values that follow it.
            const auto segments = p[offset + 26];
            size_t length = 27 + segments;

            // Each lacing value adds to the body. Example: three segments of 255, 255 and 10 give
            // 27 + 3 + 520 = 550 bytes.
            for (int i = 0; i < segments; ++i)
                length += p[offset + 27 + (size_t) i];

            pages.emplace_back (offset, length);
            offset += length;
        }

        return pages;
    }

    /** Recomputes an Ogg page's checksum after its bytes changed (so that the damage reaches
        the decoder instead of being dropped by the page reader). */
    void fixOggChecksum (Bytes& ogg, size_t pageOffset, size_t pageLength)
    {
        auto* page = at (ogg, pageOffset);
        // The checksum field, bytes 22 to 25, is zeroed before the sum is taken over the whole
        // page, including the field.
        std::memset (page + 22, 0, 4);
        juce::uint32 crc = 0;

        for (size_t i = 0; i < pageLength; ++i)
        {
            // Processed most significant bit first, starting from 0 and with no final inversion.
            crc ^= (juce::uint32) page[i] << 24;

            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
        }

        // Stored little-endian into the field it was computed with zeroed.
        put (page + 22, le32 (crc));
    }

    //==============================================================================
    class Corpus
    {
    public:
        // frames is -1 where the corpus fixes no exact count (the FLAC and Ogg cuts and claims).
        // frameMultiple and extraFrames are passed through unchanged: the FLAC cuts pass 4096 and
        // the Ogg granule lies pass 2048 extra frames.
        void add (const juce::String& family, const juce::String& name, const Bytes& bytes, Outcome outcome, const juce::String& message = {},
                  const Bytes& reference = {}, juce::int64 frames = -1, int frameMultiple = 1, int extraFrames = 0)
        {
            DamagedFile file;
            file.family = family;
            // Example: "wav-intact" and "stereo-16.wav" give "wav-intact-stereo-16.wav". Names are
            // repeated across families, so the prefix keeps them apart.
            file.name = family + "-" + name; // unique in the corpus, also without its extension
            file.bytes = bytes;
            file.outcome = outcome;
            file.message = message;
            file.frames = frames;
            file.frameMultiple = frameMultiple;
            file.extraFrames = extraFrames;

            // (JUCE's MemoryBlock copies an empty block with a null memcpy.)
            if (! reference.isEmpty())
                file.reference = reference;

            // The order of add calls is the order of the corpus.
            files.push_back (std::move (file));
        }

        std::vector<DamagedFile> files;
    };

    constexpr int wavFrames = 6000;

    void addWav (Corpus& corpus)
    {
        // The default format: 6000 frames give 24000 data bytes and a 24044-byte file.
        const WavFormat stereo16;
        const auto data16 = integerSamples (wavFrames, 2, 2, 16, false, 1);
        const auto good = wav (stereo16, data16);

        // 5000 mono frames of 3 bytes, 15000 data bytes, declared at 48000 Hz.
        WavFormat mono24;
        mono24.channels = 1;
        mono24.bits = 24;
        mono24.rate = 48000;
        const auto data24 = integerSamples (5000, 1, 3, 24, false, 2);
        const auto good24 = wav (mono24, data24);

        // Intact files in every form the reader must take, whatever their names.
        {
            // Copies of the two base formats, each changed in one respect. The 8-bit file has
            // 2-byte frames and unsigned samples.
            WavFormat eight = stereo16, thirtyTwo = stereo16, floating = stereo16, extensible = mono24;
            eight.bits = 8;
            thirtyTwo.bits = 32;
            floating.tag = 3;
            floating.bits = 32;
            extensible.tag = 0xfffe;
            const auto eightBit = wav (eight, integerSamples (wavFrames, 2, 1, 8, false, 3));
            const auto int32 = wav (thirtyTwo, integerSamples (wavFrames, 2, 4, 32, false, 4));
            const auto float32 = wav (floating, floatSamples (wavFrames, 2, false, false, 5));

            corpus.add ("wav-intact", "stereo-16.wav", good, Outcome::rendered, {}, good, wavFrames);
            corpus.add ("wav-intact", "mono-24.wav", good24, Outcome::rendered, {}, good24, 5000);
            corpus.add ("wav-intact", "stereo-8.wav", eightBit, Outcome::rendered, {}, eightBit, wavFrames);
            corpus.add ("wav-intact", "stereo-32.wav", int32, Outcome::rendered, {}, int32, wavFrames);
            corpus.add ("wav-intact", "stereo-float.wav", float32, Outcome::rendered, {}, float32, wavFrames);
            // The same 24-bit samples behind an extensible header, so it is compared against the
            // plain mono file.
            corpus.add ("wav-intact", "mono-24-extensible.wav", wav (extensible, data24), Outcome::rendered, {}, good24, 5000);
            // The content is the same WAV; only the names differ, one of them claiming AIFF.
            corpus.add ("wav-intact", "named.wave", good, Outcome::rendered, {}, good, wavFrames);
            corpus.add ("wav-intact", "no-extension", good, Outcome::rendered, {}, good, wavFrames);
            corpus.add ("wav-intact", "wav-named.aiff", good, Outcome::rendered, {}, good, wavFrames);
            // Only the RIFF size lies, to 0 or to nearly 4 GiB; every chunk inside is honest, so
            // the result must match the good file.
            corpus.add ("wav-intact", "riff-size-zero.wav", riff (concat ({ chunk ("fmt ", fmtBody (stereo16)), chunk ("data", data16) }), 0u),
                        Outcome::rendered, {}, good, wavFrames);
            corpus.add ("wav-intact", "riff-size-huge.wav", riff (concat ({ chunk ("fmt ", fmtBody (stereo16)), chunk ("data", data16) }), 0xfffffff0u),
                        Outcome::rendered, {}, good, wavFrames);
            // The same samples in RF64 form, compared against the plain WAV.
            corpus.add ("wav-intact", "rf64.wav", rf64 (stereo16, data16), Outcome::rendered, {}, good, wavFrames);
        }

        // 12- and 20-bit PCM, left-justified in 16- and 24-bit containers: the same bytes as a
        // 16- or 24-bit file.
        for (const auto& [bits, container, channels, extensible] : { std::tuple { 12, 2, 2, false }, std::tuple { 12, 2, 1, false }, std::tuple { 20, 3, 2, false },
                                                                     std::tuple { 20, 3, 1, true }, std::tuple { 12, 2, 2, true } })
        {
            // Seed 22 for 12 bits and 30 for 20 bits. The odd and plain files share the same
            // sample bytes, so they must decode alike.
            const auto data = integerSamples (wavFrames, channels, container, bits, false, 10 + bits);
            WavFormat odd, plain;
            odd.channels = plain.channels = channels;
            plain.bits = container * 8;
            odd.bits = bits;
            // Set explicitly to channels * container. Example: 12-bit stereo gives 4.
            odd.blockAlign = channels * container;

            // Extensible files keep the container size in the bits field and carry the true
            // precision as valid bits in the extension.
            if (extensible)
            {
                odd.tag = 0xfffe;
                odd.bits = container * 8;
                odd.validBits = bits;
            }

            corpus.add ("wav-odd-bits", juce::String (bits) + "-bit-" + juce::String (channels) + (extensible ? "-extensible" : "") + ".wav",
                        wav (odd, data), Outcome::rendered, {}, wav (plain, data), wavFrames);
        }

        // 64-bit float: read, and rounded to single precision like the 32-bit file.
        for (const bool extensible : { false, true })
        {
            WavFormat f64, f32;
            // floatSubFormat matters only for the extensible header. The plain one says float by
            // its tag of 3.
            f64.tag = extensible ? 0xfffe : 3;
            f64.floatSubFormat = true;
            f64.bits = 64;
            f32.tag = 3;
            f32.bits = 32;
            // Both files use seed 6, so the reference holds the same signal rounded to single
            // precision.
            corpus.add ("wav-float64", juce::String ("float64") + (extensible ? "-extensible" : "") + ".wav", wav (f64, floatSamples (wavFrames, 2, true, false, 6)),
                        Outcome::rendered, {}, wav (f32, floatSamples (wavFrames, 2, false, false, 6)), wavFrames);
        }

        // Data chunks that claim more than the file holds, as recorders that died mid-take
        // leave them: the audio there is rendered, with a warning.
        for (const auto claim : { 0xffffffffu, 0x7fffffffu, 2u * (juce::uint32) data16.getSize(), (juce::uint32) data16.getSize() + 4u })
            corpus.add ("wav-data-claims-more", "claims-" + juce::String::toHexString ((juce::int64) claim) + ".wav", wav (stereo16, data16, claim),
                        Outcome::renderedShort, "the file holds " + juce::String (wavFrames) + " frames", good, wavFrames);

        // The mono 24-bit counterpart, whose 15000 bytes claim 4 GiB.
        corpus.add ("wav-data-claims-more", "mono-24-claims-4gib.wav", wav (mono24, data24, 0xffffffffu), Outcome::renderedShort, "the file holds 5000 frames", good24, 5000);
        // The lie sits in ds64, and the RF64 size fields are 0xffffffff.
        corpus.add ("wav-data-claims-more", "rf64-claims-2pow40.wav", rf64 (stereo16, data16, 1ull << 40), Outcome::renderedShort,
                    "the file holds " + juce::String (wavFrames) + " frames", good, wavFrames);
        // Two bytes, half a frame, beyond the data: rendered with no message, as the outcome says.
        corpus.add ("wav-data-claims-more", "half-frame-more.wav", wav (stereo16, data16, (juce::uint32) data16.getSize() + 2), Outcome::rendered, {}, good, wavFrames);

        // Cut short: inside the header nothing can be read; inside the data, what is there.
        for (const size_t cut : { (size_t) 3, (size_t) 11, (size_t) 20, (size_t) 30, (size_t) 40, (size_t) 43 })
            corpus.add ("wav-truncated", "cut-at-" + juce::String ((int) cut) + ".wav", prefix (good, cut), Outcome::refused);

        // Cut exactly at the audio: the data chunk is present but holds nothing.
        corpus.add ("wav-truncated", "cut-at-44.wav", prefix (good, 44), Outcome::refused, "holds no audio");
        // Two bytes of audio, half a 4-byte frame.
        corpus.add ("wav-truncated", "cut-at-46.wav", prefix (good, 46), Outcome::refused, "holds no audio");

        // The extra 3 bytes are less than a frame, so the whole-frame count stays frames. Example:
        // 511 frames and a bit gives 44 + 2044 + 3 = 2091 bytes. The message ends in "frame" so
        // that it matches both one frame and many.
        for (const auto frames : { 1, 511, 512, 513, 3001, 5999 })
            for (const int extra : { 0, 3 })
                corpus.add ("wav-truncated", "cut-after-" + juce::String (frames) + (extra != 0 ? "-and-a-bit" : "") + ".wav", prefix (good, (size_t) (44 + 4 * frames + extra)),
                            Outcome::renderedShort, "the file holds " + juce::String (frames) + " frame", good, frames);

        // Metadata chunks before the audio whose sizes lie: nothing allocated, nothing read.
        const char* metadata[] = { "bext", "smpl", "iXML", "cue ", "inst", "INST", "LIST", "acid", "Trkn", "axml", "JUNK", "abcd" };

        // 16384 zero bytes really sit between fmt and data, but the size field claims far more.
        for (const auto* id : metadata)
            for (const auto claim : { 0x7fffffffu, 0xfffffff0u })
                corpus.add ("wav-metadata-lies", juce::String (id).trim() + "-claims-" + juce::String::toHexString ((juce::int64) claim) + ".wav",
                            riff (concat ({ chunk ("fmt ", fmtBody (stereo16)), chunk (id, Bytes (16384, true), claim), chunk ("data", data16) })),
                            Outcome::refused, "runs past the end of the file");

        // After the audio they are never reached.
        for (const auto* id : { "smpl", "bext", "LIST" })
            corpus.add ("wav-metadata-lies", juce::String (id) + "-after-the-audio.wav",
                        riff (concat ({ chunk ("fmt ", fmtBody (stereo16)), chunk ("data", data16), chunk (id, Bytes (64, true), 0x7fffffffu) })),
                        Outcome::rendered, {}, good, wavFrames);

        // Metadata that is hostile but honest about its size: skipped.
        {
            // Honest sizes in every case: an iXML of 100000 unclosed "<a>" tags, a cue chunk whose
            // count field is 0xffffffff over only 24 bytes, and a LIST of 2000 INAM entries.
            const auto ixml = "<?xml version=\"1.0\"?><BWFXML>" + juce::String::repeatedString ("<a>", 100000);
            Bytes ixmlBytes (ixml.toRawUTF8(), ixml.getNumBytesAsUTF8());
            const auto cue = concat ({ le32 (0xffffffffu), Bytes (24, true) });
            juce::MemoryOutputStream list;
            list.write ("INFO", 4);

            // Each INAM chunk is 8 + 6 = 14 bytes, even-sized and so unpadded, and the whole chunk
            // is written.
            for (int i = 0; i < 2000; ++i)
                list.write (chunk ("INAM", Bytes ("a name", 6)).getData(), 14);

            for (const auto& [id, body] : { std::pair { "iXML", ixmlBytes }, std::pair { "cue ", cue }, std::pair { "LIST", list.getMemoryBlock() } })
                corpus.add ("wav-metadata-hostile", juce::String (id).trim() + "-hostile.wav", riff (concat ({ chunk ("fmt ", fmtBody (stereo16)), chunk (id, body), chunk ("data", data16) })),
                            Outcome::rendered, {}, good, wavFrames);
        }

        // No audio at all.
        corpus.add ("wav-no-audio", "no-data-chunk.wav", riff (chunk ("fmt ", fmtBody (stereo16))), Outcome::refused, "holds no audio");
        // A data chunk of size 0.
        corpus.add ("wav-no-audio", "empty-data-chunk.wav", wav (stereo16, {}), Outcome::refused, "holds no audio");
        // 3 bytes, less than the 4-byte frame.
        corpus.add ("wav-no-audio", "less-than-a-frame.wav", wav (stereo16, Bytes (3, true)), Outcome::refused, "holds no audio");
        // Data without the fmt chunk that describes it.
        corpus.add ("wav-no-audio", "no-format-chunk.wav", riff (chunk ("data", data16)), Outcome::refused, "no 'fmt ' chunk");

        // Sample formats outside what WAV allows, or that this program does not decode.
        const auto withFormat = [&] (const juce::String& name, const WavFormat& f, const juce::String& message)
        { corpus.add ("wav-sample-format", name, wav (f, data16), Outcome::refused, message); };

        // Bit depths outside the sizes the good entries use.
        for (const auto bits : { 0, 33, 48, 64, 32767 })
        {
            WavFormat f = stereo16;
            f.bits = bits;
            withFormat ("bits-" + juce::String (bits) + ".wav", f, "bit");
        }

        using Change = std::function<void (WavFormat&)>;
        // Each row holds a file name, a change to the default format and the expected message.
        const std::tuple<const char*, Change, const char*> changes[] = {
            { "float-16-bits.wav", [] (WavFormat& f)
              { f.tag = 3; },
              "bit" },
            { "no-channels.wav", [] (WavFormat& f)
              { f.channels = 0; },
              "channels" },
            { "65535-channels.wav", [] (WavFormat& f)
              { f.channels = 65535; },
              "channels" },
            { "rate-0.wav", [] (WavFormat& f)
              { f.rate = 0; },
              "sample rate" },
            { "block-align-65535.wav", [] (WavFormat& f)
              { f.blockAlign = 0xffff; },
              "in frames of 65535 bytes" },
            { "block-align-3.wav", [] (WavFormat& f)
              { f.blockAlign = 3; },
              "in frames of 3 bytes" },
        };

        // Each change starts from a fresh copy of the default format.
        for (const auto& [name, change, message] : changes)
        {
            WavFormat f = stereo16;
            change (f);
            withFormat (name, f, message);
        }

        // Tags other than PCM, float and extensible, expected to be refused as compressed. Names
        // look like "format-tag-55.wav".
        for (const auto tag : { 2, 0x55, 0x674f, 0x11 })
        {
            WavFormat f = stereo16;
            f.tag = tag;
            withFormat ("format-tag-" + juce::String::toHexString (tag) + ".wav", f, "compressed");
        }

        // Random damage to the header: whatever comes of it is done properly.
        for (int seed = 0; seed < 40; ++seed)
            corpus.add ("wav-random-header", "random-header-" + juce::String (seed) + ".wav", mutate (good, 0, 44, 1000 + seed), Outcome::unknown);

        // 80 bytes cover the RF64 header: 12 + 36 (ds64) + 24 (fmt) + 8 (data header).
        for (int seed = 0; seed < 10; ++seed)
            corpus.add ("wav-random-header", "rf64-random-header-" + juce::String (seed) + ".wav", mutate (rf64 (stereo16, data16), 0, 80, 2000 + seed), Outcome::unknown);
    }

    constexpr int aiffFrames = 5000;

    void addAiff (Corpus& corpus)
    {
        // A 16-bit stereo COMM that counts 5000 frames.
        AiffFormat stereo16;
        stereo16.frames = aiffFrames;
        // Big-endian, as AIFF stores PCM.
        const auto data16 = integerSamples (aiffFrames, 2, 2, 16, true, 20);
        const auto good = aiff (stereo16, data16);

        {
            // Copies of the good format. "sowt" pairs with little-endian data of the same seed, so
            // it is compared against the good big-endian file.
            AiffFormat mono24 = stereo16, none = stereo16, sowt = stereo16, floating = stereo16;
            mono24.channels = 1;
            mono24.bits = 24;
            mono24.rate = extended (48000.0);
            none.compression = "NONE";
            sowt.compression = "sowt";
            floating.compression = "fl32";
            floating.bits = 32;
            const auto monoData = integerSamples (aiffFrames, 1, 3, 24, true, 21);

            corpus.add ("aiff-intact", "stereo-16.aiff", good, Outcome::rendered, {}, good, aiffFrames);
            // Its reference is a second copy of itself.
            corpus.add ("aiff-intact", "mono-24.aif", aiff (mono24, monoData), Outcome::rendered, {}, aiff (mono24, monoData), aiffFrames);
            corpus.add ("aiff-intact", "none.aifc", aiff (none, data16), Outcome::rendered, {}, good, aiffFrames);
            corpus.add ("aiff-intact", "sowt.aifc", aiff (sowt, integerSamples (aiffFrames, 2, 2, 16, false, 20)), Outcome::rendered, {}, good, aiffFrames);
            // Big-endian floats, compared against a fresh copy of the same file.
            corpus.add ("aiff-intact", "float.aifc", aiff (floating, floatSamples (aiffFrames, 2, false, true, 22)), Outcome::rendered, {},
                        aiff (floating, floatSamples (aiffFrames, 2, false, true, 22)), aiffFrames);
            // An AIFF named as WAV.
            corpus.add ("aiff-intact", "aiff-named.wav", good, Outcome::rendered, {}, good, aiffFrames);
        }

        // 12 and 20 bits in 2- and 3-byte containers, with seeds 35 and 43. The plain file holds
        // the same bytes, so both must decode alike.
        for (const auto& [bits, container] : { std::pair { 12, 2 }, std::pair { 20, 3 } })
        {
            AiffFormat odd = stereo16, plain = stereo16;
            odd.bits = bits;
            plain.bits = container * 8;
            const auto data = integerSamples (aiffFrames, 2, container, bits, true, 23 + bits);
            corpus.add ("aiff-odd-bits", juce::String (bits) + "-bit.aiff", aiff (odd, data), Outcome::rendered, {}, aiff (plain, data), aiffFrames);
        }

        // Sample sizes outside the good entries, expected to be refused with a message containing
        // "bit".
        for (const auto bits : { 0, 33, 64, 32767 })
        {
            AiffFormat f = stereo16;
            f.bits = bits;
            corpus.add ("aiff-sample-size", "sample-size-" + juce::String (bits) + ".aiff", aiff (f, data16), Outcome::refused, "bit");
        }

        // COMM claims 10000 frames, 0xffffffff, and one frame more, while SSND holds 5000.
        for (const auto claim : { 2u * aiffFrames, 0xffffffffu, (juce::uint32) aiffFrames + 1 })
        {
            AiffFormat f = stereo16;
            f.frames = claim;
            corpus.add ("aiff-frames-claim-more", "frames-" + juce::String::toHexString ((juce::int64) claim) + ".aiff", aiff (f, data16), Outcome::renderedShort,
                        "the file holds " + juce::String (aiffFrames) + " frames", good, aiffFrames);
        }

        // Only SSND's size lies while COMM's count is honest: rendered with no warning.
        corpus.add ("aiff-frames-claim-more", "ssnd-claims-more.aiff", form ("AIFF", concat ({ comm (stereo16), ssnd (data16, 0, 0x7ffffff0u) })), Outcome::rendered, {}, good, aiffFrames);

        {
            AiffFormat f = stereo16;
            f.frames = 0xffffffffu;
            // Both sizes lie, so the short count is reported.
            corpus.add ("aiff-frames-claim-more", "both-claim-more.aiff", form ("AIFF", concat ({ comm (f), ssnd (data16, 0, 0x7ffffff0u) })), Outcome::renderedShort,
                        "the file holds " + juce::String (aiffFrames) + " frames", good, aiffFrames);
        }

        // COMM is 8 + 18 bytes and SSND's header 8 + 8, so audio starts at byte 54.
        const size_t header = 12 + 26 + 16; // FORM, COMM, SSND with its offset and block size

        // Cuts inside the FORM, COMM and SSND headers.
        for (const size_t cut : { (size_t) 5, (size_t) 20, (size_t) 40 })
            corpus.add ("aiff-truncated", "cut-at-" + juce::String ((int) cut) + ".aiff", prefix (good, cut), Outcome::refused);

        // Cut exactly at byte 54, so no sample bytes remain.
        corpus.add ("aiff-truncated", "cut-at-" + juce::String ((int) header) + ".aiff", prefix (good, header), Outcome::refused, "holds no audio");

        // One byte more than whole frames. Example: 1000 frames give 54 + 4000 + 1 = 4055 bytes.
        for (const auto frames : { 1, 1000, 4999 })
            corpus.add ("aiff-truncated", "cut-after-" + juce::String (frames) + ".aiff", prefix (good, header + 4 * (size_t) frames + 1), Outcome::renderedShort,
                        "the file holds " + juce::String (frames) + " frame", good, frames);

        // Compression types not decoded here, each expected to be refused as compressed.
        for (const auto* compression : { "ulaw", "ima4", "fl64", "ABCD" })
        {
            AiffFormat f = stereo16;
            f.compression = compression;
            corpus.add ("aiff-compressed", juce::String ("compression-") + compression + ".aifc", aiff (f, data16), Outcome::refused, "compressed");
        }

        {
            // A zero frame count over real sample data.
            AiffFormat none = stereo16;
            none.frames = 0;
            corpus.add ("aiff-no-audio", "no-ssnd.aiff", form ("AIFF", comm (stereo16)), Outcome::refused, "holds no audio");
            corpus.add ("aiff-no-audio", "zero-frames.aiff", aiff (none, data16), Outcome::refused, "holds no audio");
            // SSND's offset points 0x7fffffff bytes in, far past its data.
            corpus.add ("aiff-no-audio", "offset-past-the-end.aiff", form ("AIFF", concat ({ comm (stereo16), aiffChunk ("SSND", concat ({ be32 (0x7fffffff), be32 (0), data16 })) })),
                        Outcome::refused, "holds no audio");
            corpus.add ("aiff-no-audio", "no-comm.aiff", form ("AIFF", ssnd (data16)), Outcome::refused, "no 'COMM' chunk");
            // The real 18-byte COMM body rewrapped with a claimed size of 0x7fffffff.
            corpus.add ("aiff-no-audio", "comm-claims-2gib.aiff", form ("AIFF", concat ({ aiffChunk ("COMM", slice (comm (stereo16), 8, 26), 0x7fffffffu), ssnd (data16) })),
                        Outcome::refused, "runs past the end of the file");
        }

        // Ten-byte rates: all zero; an all-ones exponent with a zero mantissa; an all-ones
        // exponent with a non-zero fraction; 44100's encoding (see extended) with the sign bit
        // set; and a biased exponent of 16383 + 100 with only the top mantissa bit, which is
        // 2^100.
        for (const auto& [name, rate] : { std::pair { "rate-0", Bytes (10, true) },
                                          std::pair { "rate-infinite", concat ({ be16 (0x7fff), Bytes (8, true) }) },
                                          std::pair { "rate-nan", concat ({ be16 (0x7fff), be32 (0xc0000000), be32 (0) }) },
                                          std::pair { "rate-negative", concat ({ be16 (0xc00e), be32 (0xac440000), be32 (0) }) },
                                          std::pair { "rate-2pow100", concat ({ be16 (16383 + 100), be32 (0x80000000), be32 (0) }) } })
        {
            AiffFormat f = stereo16;
            f.rate = rate;
            corpus.add ("aiff-rate", juce::String (name) + ".aiff", aiff (f, data16), Outcome::refused, "sample rate");
        }

        // Damage within the 54-byte header only.
        for (int seed = 0; seed < 30; ++seed)
            corpus.add ("aiff-random-header", "random-header-" + juce::String (seed) + ".aiff", mutate (good, 0, header, 3000 + seed), Outcome::unknown);
    }

    constexpr int flacFrames = 20000;

    void addFlac (Corpus& corpus)
    {
        // Encoded by JUCE at 16 bits, quality 5, seed 30.
        juce::FlacAudioFormat format;
        const auto good = encodeToMemory (format, toneBuffer (2, flacFrames, 30), 16, 5);
        // Offset where the metadata blocks end and the audio begins.
        const auto framesStart = flacFramesStart (good);

        corpus.add ("flac-intact", "stereo-16.flac", good, Outcome::rendered, {}, good, flacFrames);
        // FLAC content under an Ogg name.
        corpus.add ("flac-intact", "flac-named.ogg", good, Outcome::rendered, {}, good, flacFrames);
        // A total of 0 marks the length as unknown.
        corpus.add ("flac-intact", "total-unknown.flac", withFlacTotal (good, 0), Outcome::rendered, {}, good, flacFrames);

        // The 36-bit maximum, 2^32, twice the frames, and one frame more.
        for (const juce::uint64 claim : { (1ull << 36) - 1, 1ull << 32, 2ull * flacFrames, (juce::uint64) flacFrames + 1 })
            corpus.add ("flac-total-claims-more", "total-" + juce::String::toHexString ((juce::int64) claim) + ".flac", withFlacTotal (good, claim), Outcome::renderedShort,
                        "the file holds " + juce::String (flacFrames) + " frames", good, flacFrames);

        // Cut inside the frames: the whole frames before the cut (4096 samples each).
        for (const auto fraction : { 0.3, 0.5, 0.75, 0.99 })
            corpus.add ("flac-truncated", "cut-at-" + juce::String (juce::roundToInt (fraction * 100)) + "-percent.flac",
                        prefix (good, framesStart + (size_t) ((double) (good.getSize() - framesStart) * fraction)), Outcome::renderedShort, "the file holds", good, -1, 4096);

        // 4 is just past the marker, 20 is inside STREAMINFO, and the last cut is one byte short
        // of the audio.
        for (const size_t cut : { (size_t) 4, (size_t) 20, framesStart - 1 })
            corpus.add ("flac-truncated", "cut-at-" + juce::String ((int) cut) + ".flac", prefix (good, cut), Outcome::refused);

        // Every metadata block, and nothing after.
        corpus.add ("flac-no-audio", "metadata-only.flac", prefix (good, framesStart), Outcome::refused, "holds no audio");
        // 40000 zero bytes where audio should be.
        corpus.add ("flac-no-audio", "zeros-after-metadata.flac", concat ({ prefix (good, framesStart), Bytes (40000, true) }), Outcome::refused, "holds no audio");

        // Bytes 8 to 42, the 34-byte STREAMINFO body.
        for (int seed = 0; seed < 16; ++seed)
            corpus.add ("flac-random-header", "random-streaminfo-" + juce::String (seed) + ".flac", mutate (good, 8, 42, 4000 + seed), Outcome::unknown);

        // Damage anywhere in the audio after the metadata.
        for (int seed = 0; seed < 30; ++seed)
            corpus.add ("flac-random-frames", "random-frames-" + juce::String (seed) + ".flac", mutate (good, framesStart, good.getSize(), 5000 + seed), Outcome::unknown);
    }

    constexpr int oggFrames = 120000; // a dozen pages

    void addOgg (Corpus& corpus)
    {
        // Quality 4, seed 40.
        juce::OggVorbisAudioFormat format;
        const auto good = encodeToMemory (format, toneBuffer (2, oggFrames, 40), 16, 4);
        const auto pages = oggPages (good);
        // At least five pages are needed for the indices used below: page 0, the setup at page 1,
        // and audio from page 2 on.
        jassert (pages.size() > 4);

        corpus.add ("ogg-intact", "stereo.ogg", good, Outcome::rendered, {}, good, oggFrames);
        corpus.add ("ogg-intact", "ogg-named.flac", good, Outcome::rendered, {}, good, oggFrames);

        // The last page's granule position gives the length: a lie there claims more. It also
        // trims the last block to the length, so without it the decoder gives the whole block.
        for (const auto claim : { (juce::uint64) oggFrames * 3, 1ull << 40 })
        {
            // Bytes 6 to 13 of the last page's header hold its 64-bit little-endian granule
            // position. The checksum is mended after it is rewritten.
            auto bytes = good;
            const auto [offset, length] = pages.back();
            put (at (bytes, offset + 6), le64 (claim));
            fixOggChecksum (bytes, offset, length);
            // frames -1, frameMultiple 1 and 2048 extra frames.
            corpus.add ("ogg-granule-claims-more", "granule-" + juce::String::toHexString ((juce::int64) claim) + ".ogg", bytes, Outcome::renderedShort,
                        "the file holds", good, -1, 1, 2048);
        }

        // Cut short: inside the headers nothing can be read; inside the audio, the whole pages
        // before the cut, whose last position agrees with them, so no warning.
        corpus.add ("ogg-truncated", "cut-in-first-page.ogg", prefix (good, pages[0].second / 2), Outcome::refused);
        // Halfway through the setup page.
        corpus.add ("ogg-truncated", "cut-in-setup.ogg", prefix (good, pages[1].first + pages[1].second / 2), Outcome::refused);

        // Cut at a fraction of the whole file. Rendered with no message and no fixed count.
        for (const auto fraction : { 0.4, 0.7, 0.95 })
            corpus.add ("ogg-truncated", "cut-at-" + juce::String (juce::roundToInt (fraction * 100)) + "-percent.ogg",
                        prefix (good, (size_t) ((double) good.getSize() * fraction)), Outcome::rendered, {}, good);

        // Only pages 0 and 1 remain.
        corpus.add ("ogg-no-audio", "headers-only.ogg", prefix (good, pages[2].first), Outcome::refused, "holds no audio");

        // The setup header (codebooks, floors, residues) damaged, its page's checksum mended so
        // that the damage reaches libvorbis.
        const auto [setupOffset, setupLength] = pages[1];

        for (int seed = 0; seed < 30; ++seed)
        {
            // The damage lands beyond the setup page's 27-byte fixed header and a further 60
            // bytes, up to the page's end.
            auto bytes = mutate (good, setupOffset + 27 + 60, setupOffset + setupLength, 6000 + seed);
            fixOggChecksum (bytes, setupOffset, setupLength);
            corpus.add ("ogg-setup-damaged", "setup-" + juce::String (seed) + ".ogg", bytes, Outcome::unknown);
        }

        for (int seed = 0; seed < 30; ++seed)
        {
            auto bytes = good;
            // Pages cycle from 2 to the last. Example: with 12 pages, seed 0 hits page 2, seed 9
            // page 11, and seed 10 page 2 again.
            const auto& [offset, length] = pages[2 + (size_t) seed % (pages.size() - 2)];
            // Any byte after the page's 27-byte fixed header may change.
            bytes = mutate (bytes, offset + 27, offset + length, 7000 + seed);
            fixOggChecksum (bytes, offset, length);
            corpus.add ("ogg-random-audio", "random-audio-" + juce::String (seed) + ".ogg", bytes, Outcome::unknown);
        }
    }
} // namespace

std::vector<DamagedFile> makeDamagedCorpus()
{
    // Families are added in a fixed order: WAV, AIFF, FLAC, then Ogg.
    Corpus corpus;
    addWav (corpus);
    addAiff (corpus);
    addFlac (corpus);
    addOgg (corpus);
    // The files are moved out of the local Corpus.
    return std::move (corpus.files);
}

juce::AudioBuffer<float> decodeReference (const DamagedFile& file, double& sampleRate)
{
    // At most four bytes, fewer if the reference is shorter.
    const auto magic = juce::String::fromUTF8 (static_cast<const char*> (file.reference.getData()), juce::jmin (4, (int) file.reference.getSize()));
    std::unique_ptr<juce::AudioFormat> format;

    // Any other start, including RIFF and RF64 references, goes to the WAV reader.
    if (magic == "FORM")
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (magic == "fLaC")
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (magic == "OggS")
        format = std::make_unique<juce::OggVorbisAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    // The reader owns the stream, and the stream reads file.reference in place without a copy.
    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (new juce::MemoryInputStream (file.reference, false), true));
    juce::AudioBuffer<float> audio;

    // A reference no reader accepts gives an empty buffer and leaves sampleRate unchanged.
    if (reader == nullptr)
        return audio;

    sampleRate = reader->sampleRate;
    // Sized to the length the reader reports, then filled from sample 0 in one read.
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

juce::MemoryBlock makeGoodWav (int frames, int seed)
{
    // The default WavFormat: 16-bit stereo PCM at 44100 Hz.
    return wav ({}, integerSamples (frames, 2, 2, 16, false, seed));
}
} // namespace test_support
