// The state blob: what the processor writes, and the strict reader's acceptances and refusals.
#include "curves/GestureRecorder.h"
#include "state/SessionState.h"
#include "state/StateBlobs.h"

#include <cmath>

namespace
{
using namespace state_blobs;
using test_support::defaultCurve;
using test_support::plain;
using test_support::setPlain;
using test_support::snapshot;

/** Sets every parameter of a processor to a value away from its default, as a host would. */
void moveEveryParameter (TavroProcessor& p)
{
    // Several values sit at the edges the reader accepts, as the value cases below show: cutoff 40
    // and speed 0.25 are their starts, and shape 5 and rate 7 are the last choices. So a blob that
    // is refused cannot leave them looking unchanged by chance.
    setPlain (p, "shape", 5.0f);
    setPlain (p, "rate", 7.0f);
    setPlain (p, "volume", 0.13f);
    setPlain (p, "pan", 0.99f);
    setPlain (p, "filter", 0.42f);
    setPlain (p, "cutoff", 40.0f);
    setPlain (p, "mix", 0.01f);
    setPlain (p, "host", 0.0f);
    setPlain (p, "tempo", 300.0f);
    setPlain (p, "speed", 0.25f);
    setPlain (p, "custom", 1.0f);

    // Point 0 gets 1e-7, near zero but not zero. The others fall from about 0.97 at point 1 to
    // about 0.039 at point 32, since 32 / 33.3 < 1, so each stays inside [0, 1] and differs from
    // fullState's 0.01, 0.04, ….
    for (int i = 0; i < 33; ++i)
        setPlain (p, pointId (i), i == 0 ? 1.0e-7f : 1.0f - (float) i / 33.3f);
}

// Hands a whole block to restoreState with its size cast to int; every blob in these tests is far
// below the int range.
bool restore (TavroProcessor& p, const juce::MemoryBlock& b)
{
    return p.restoreState (b.getData(), (int) b.getSize());
}

/** The blob of fullState(), made exactly size bytes long by zero bytes after its end. */
juce::MemoryBlock paddedTo (size_t size)
{
    // setSize with true zero-fills the added bytes. The declared text length still covers only the
    // original text, so the total size is the only thing that changes.
    auto b = blob (xml (fullState()));
    const auto original = b.getSize();
    b.setSize (size, true);
    // A size at or below the blob's own would truncate it instead of padding it, and would test
    // something else.
    EXPECT_GT (size, original);
    return b;
}

TEST (SessionState, WrittenBlobHasTheStoredLayout)
{
    TavroProcessor processor;
    moveEveryParameter (processor);

    juce::MemoryBlock data;
    processor.getStateInformation (data);
    // Read as unsigned bytes, so the header can be compared with values above 0x7F.
    const auto* bytes = static_cast<const unsigned char*> (data.getData());
    const auto size = data.getSize();

    // Nine fixed bytes: a 4-byte magic number, a 4-byte length and a terminating zero. Anything
    // larger holds some text.
    ASSERT_GT (size, 9u);
    // These four bytes are the magic number 0x21324356 that state_blobs::blob writes, low byte
    // first, as MemoryOutputStream::writeInt does.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The length is read little-endian from bytes 4 to 7.
    const auto n = (size_t) bytes[4] | ((size_t) bytes[5] << 8) | ((size_t) bytes[6] << 16) | ((size_t) bytes[7] << 24);
    // The length covers exactly the text: size minus the nine fixed bytes, so no padding and no
    // terminator is counted in it.
    EXPECT_EQ (n, size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    // The text starts right after the 8-byte header.
    const juce::String text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) n);
    // The declaration, one space and the root tag: the same shape that state_blobs::xml builds, so
    // hand-made blobs match what the processor writes.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TAVRO_STATE>")) << text;
    // containsAnyOf checks each character, so neither a carriage return nor a line feed may
    // appear.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto parsed = juce::parseXML (text);
    ASSERT_NE (parsed, nullptr);
    // 44 children: the 11 named parameters plus 33 curve points.
    EXPECT_EQ (parsed->getNumChildElements(), 44);
    juce::StringArray ids;
    for (auto* child : parsed->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        ids.add (child->getStringAttribute ("id"));
    }
    // Both lists are sorted, so only the set of IDs is compared, not their order in the document.
    ids.sort (false);
    juce::StringArray expected { "shape", "rate", "volume", "pan", "filter", "cutoff", "mix", "host", "tempo", "speed", "custom" };
    for (int i = 0; i < 33; ++i)
        expected.add (pointId (i));
    expected.sort (false);
    EXPECT_EQ (ids, expected);
    // A whole value is written without a decimal point.
    EXPECT_EQ (parsed->getChildByAttribute ("id", "cutoff")->getStringAttribute ("value"), "40");
}

TEST (SessionState, RoundTripRestoresEveryParameter)
{
    TavroProcessor source;
    moveEveryParameter (source);
    juce::MemoryBlock data;
    source.getStateInformation (data);

    TavroProcessor target;
    ASSERT_TRUE (restore (target, data));
    EXPECT_EQ (snapshot (target), snapshot (source));

    // Through the host's entry point too.
    TavroProcessor viaHost;
    // setStateInformation returns nothing, so only the resulting parameters can show that it
    // worked.
    viaHost.setStateInformation (data.getData(), (int) data.getSize());
    EXPECT_EQ (snapshot (viaHost), snapshot (source));
}

//==============================================================================
struct BlobCase
{
    const char* name;
    juce::MemoryBlock data;
    // restoreState is given this size, which lets a case hand over 0 or -1 while the data stays
    // whole.
    int size; // the size handed over: the blob's own unless a case says otherwise
    bool accepted;
    // Left null for a refused blob; accepted() always sets it.
    const char* id = nullptr; // for an accepted blob: one parameter and the plain value it must get
    float value = 0.0f;
};

// The size is taken before the block is moved into the struct. The data member is built before
// size, so reading b inside the initializer list would see a moved-from block.
BlobCase refused (const char* name, juce::MemoryBlock b)
{
    const auto size = (int) b.getSize();
    return { name, std::move (b), size, false };
}

BlobCase accepted (const char* name, juce::MemoryBlock b, const char* id, float value)
{
    const auto size = (int) b.getSize();
    return { name, std::move (b), size, true, id, value };
}

std::vector<BlobCase> blobCases()
{
    const auto full = fullState();
    std::vector<BlobCase> cases;

    // A header and text with no terminating zero, unlike blob(); used for data that only looks
    // like a state.
    auto withHeader = [] (juce::uint32 magic, juce::int32 length, const char* text)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        out.writeInt (length);
        out.write (text, std::strlen (text));
        return out.getMemoryBlock();
    };

    // The whole blob.
    cases.push_back ({ "size 0", blob (xml (full)), 0, false });
    // A whole, valid blob handed over with a negative size.
    cases.push_back ({ "size negative", blob (xml (full)), -1, false });
    // 65536 bytes is the largest total size accepted; one byte more is refused even though the
    // text is the same.
    cases.push_back (refused ("65537 bytes", paddedTo (65537)));
    cases.push_back (accepted ("65536 bytes", paddedTo (65536), "volume", 0.37f));
    {
        auto b = blob (xml (full));
        // Only the first byte of the magic number changes, from 0x56 to 0x57; the rest of the blob
        // stays valid.
        static_cast<char*> (b.getData())[0] = 0x57;
        cases.push_back (refused ("wrong magic number", std::move (b)));
    }
    // Eight bytes: the right magic number, a length of 0, and neither text nor terminator.
    cases.push_back (refused ("header only", withHeader (0x21324356, 0, "")));
    cases.push_back (refused ("text length 0", blob (xml (full), 0)));
    cases.push_back (refused ("text length negative", blob (xml (full), -5)));
    // A declared length of 200 ends the text partway through the children.
    cases.push_back (refused ("text length cuts the document", blob (xml (full), 200)));
    // A declared length beyond the data is not refused on its own. The value of volume shows that
    // the whole document was still read.
    cases.push_back (accepted ("text length past the end", blob (xml (full), 1 << 20), "volume", 0.37f));
    cases.push_back (refused ("no XML at all", blob ("TAVRO_STATE shape=4 rate=6")));
    // The text stops just before id="mix", so it ends inside an opened PARAM tag and no tag after
    // it is closed.
    cases.push_back (refused ("tag left open", blob (xml (full).upToFirstOccurrenceOf ("id=\"mix\"", false, false))));
    cases.push_back (refused ("another program's data", withHeader (0x474e5089, 16, "IHDR and pixels")));
    cases.push_back (refused ("other root tag", blob (xml (full, "OTHER_STATE"))));
    // The root tag is matched without regard to letter case; child tags and IDs are not, as the
    // child cases show.
    cases.push_back (accepted ("root tag in lower case", blob (xml (full, "tavro_state")), "volume", 0.37f));

    // Markup beyond what any state holds: 47 '<' in the document itself, comments add more.
    auto withComments = [&] (int count)
    { return blob (xml (full).replace ("<TAVRO_STATE>", "<TAVRO_STATE>" + juce::String::repeatedString ("<!---->", count))); };
    // The 47 '<' of the full document are the declaration, the root's opening and closing tags and
    // the 44 children. Each "<!---->" adds one more, so 209 comments give exactly 256, the most
    // accepted.
    cases.push_back (accepted ("256 '<' in all", withComments (256 - 47), "mix", 0.71f));
    cases.push_back (refused ("257 '<' in all", withComments (257 - 47)));
    {
        // The count covers exactly the text that is parsed: markup after it does not matter.
        auto b = blob (xml (full));
        // The 1000 '<' go after the terminating zero, outside the declared text length.
        b.append (juce::String::repeatedString ("<", 1000).toRawUTF8(), 1000);
        cases.push_back (accepted ("markup after the text", std::move (b), "mix", 0.71f));
    }

    // Text that is not UTF-8. JUCE's parser would read past the end of the first two.
    {
        // Kept as std::string so that bytes that are not valid UTF-8 can be spliced in unchanged.
        const auto text = xml (full).toStdString();
        // The cut ends just after the opening quote of mix's value, so the next bytes are the last
        // ones of the text.
        const auto cut = text.substr (0, text.find ("id=\"mix\"")) + "id=\"mix\" value=\"";
        // A four-byte lead byte as the final byte of the text: its continuation bytes would lie
        // beyond the text.
        cases.push_back (refused ("lead byte before the end of the text", rawBlob (cut + "\xF0")));
        cases.push_back (refused ("five-byte lead byte", rawBlob (cut + "\xF9\x05")));
        // The whole text, with no declaration, is two tags around an overlong encoding, followed
        // by a character reference.
        cases.push_back (refused ("overlong '&' that reads as markup", rawBlob ("<M>\xC0\xA6<M>&#x3;")));
        // The overlong three-byte form goes directly before mix's "0.71".
        cases.push_back (refused ("overlong form in a value", rawBlob (text.substr (0, text.find ("0.71")) + "\xE0\x80\xB0" + text.substr (text.find ("0.71")))));
        // Offset 60 falls inside the first PARAM tag; the three following cases use the same
        // place.
        cases.push_back (refused ("surrogate", rawBlob (text.substr (0, 60) + "\xED\xA0\x80" + text.substr (60))));
        cases.push_back (refused ("code point past U+10FFFF", rawBlob (text.substr (0, 60) + "\xF4\x90\x80\x80" + text.substr (60))));
        cases.push_back (refused ("stray continuation bytes", rawBlob (text.substr (0, 60) + "\xBE\xBE" + text.substr (60))));
        // Valid two-, three- and four-byte characters in a root attribute do not cause a refusal.
        cases.push_back (accepted ("UTF-8 beyond ASCII in other attributes",
                                   blob (xml (full).replace ("<TAVRO_STATE>", juce::String::fromUTF8 ("<TAVRO_STATE note=\"Gr\xC3\xBC\xC3\x9F\xC3\xA9 \xE2\x99\xAB \xF0\x9F\x8E\xB5\">"))),
                                   "mix", 0.71f));
    }

    // Constructs that a state never holds and JUCE's parser mishandles.
    {
        // Inserts text directly after the root's opening tag, before the first PARAM.
        auto inRoot = [&] (const juce::String& extra)
        { return blob (xml (full).replace ("<TAVRO_STATE>", "<TAVRO_STATE>" + extra)); };
        cases.push_back (refused ("processing instruction among the children", inRoot ("<?x?>text")));
        cases.push_back (refused ("processing instruction before the root", blob (xml (full).replace ("?> <TAVRO", "?> <?x?><TAVRO"))));
        // The entity refers to itself through nested markup, and it is used inside the root.
        cases.push_back (refused ("document type declaring an entity",
                                  blob (xml (full).replace ("?> <TAVRO", "?> <!DOCTYPE TAVRO_STATE [<!ENTITY e \"<a>&e;</a>\">]><TAVRO").replace ("<TAVRO_STATE>", "<TAVRO_STATE>&e;"))));
        cases.push_back (refused ("character data section", inRoot ("<![CDATA[x]]>")));
        cases.push_back (accepted ("comments", inRoot ("<!-- saved by hand -->"), "mix", 0.71f));
        const auto text = xml (full).toStdString();
        // The text ends inside the reference, before the first PARAM, so the document is also left
        // without its children or closing tag.
        cases.push_back (refused ("hexadecimal reference meeting the end", rawBlob (text.substr (0, text.find ("<PARAM")) + "&#xeA")));
        cases.push_back (refused ("hexadecimal reference not closed", inRoot ("&#x41 ")));
        // Seven hex digits are refused even though the value they give is small.
        cases.push_back (refused ("hexadecimal reference of seven digits", inRoot ("&#x0000041;")));
        // A whole text of two tags and a reference, with '&' followed directly by '<'.
        cases.push_back (refused ("undeclared entity that reads as markup", rawBlob ("<M>&<M>&#x3;")));
        cases.push_back (refused ("undeclared entity", blob (xml (full).replace ("<TAVRO_STATE>", "<TAVRO_STATE note=\"&copy;\">"))));
        cases.push_back (refused ("predefined entity in other letter case", blob (xml (full).replace ("<TAVRO_STATE>", "<TAVRO_STATE note=\"&AMP;\">"))));
        cases.push_back (refused ("bare ampersand", blob (xml (full).replace ("<TAVRO_STATE>", "<TAVRO_STATE note=\"a & b\">"))));
        cases.push_back (refused ("reference past the last character", blob (xml (full).replace ("<TAVRO_STATE>", "<TAVRO_STATE note=\"&#x110000;\">"))));
        // 55296 is 0xD800, the first surrogate, written as a decimal reference.
        cases.push_back (refused ("reference to a surrogate", blob (xml (full).replace ("<TAVRO_STATE>", "<TAVRO_STATE note=\"&#55296;\">"))));
        cases.push_back (refused ("reference to zero", blob (xml (full).replace ("<TAVRO_STATE>", "<TAVRO_STATE note=\"&#0;\">"))));
        // Hex and decimal references, all five predefined entities and U+10FFFF, the highest
        // allowed, are accepted in an attribute the reader does not use.
        cases.push_back (accepted ("character references in other attributes",
                                   blob (xml (full).replace ("<TAVRO_STATE>", "<TAVRO_STATE note=\"&#x41;&#66;&amp;&lt;&gt;&quot;&apos;&#x10FFFF;&#10;\">")), "mix", 0.71f));
    }

    // The children.
    cases.push_back (refused ("43 children", blob (xml (without (full, "point17")))));
    cases.push_back (refused ("45 children", blob (xml (plus (full, "volume", "0.5")))));
    // Still 44 children, so a count check alone would not catch this; pan appears twice and mix
    // not at all.
    cases.push_back (refused ("44 children, one twice and one missing", blob (xml (plus (without (full, "mix"), "pan", "0.5")))));
    // Points run from point00 to point32, so point33 is unknown.
    cases.push_back (refused ("unknown ID", blob (xml (plus (without (full, "point32"), "point33", "0.5")))));
    // IDs are matched case-sensitively.
    cases.push_back (refused ("ID in other letter case", blob (xml (plus (without (full, "volume"), "Volume", "0.5")))));
    cases.push_back (refused ("child tag other than PARAM", blob (xml (full, "TAVRO_STATE", "PARAMETER"))));
    {
        // Only the mix child is renamed: one wrong child tag is enough for a refusal.
        auto text = xml (full).replace ("<PARAM id=\"mix\"", "<Param id=\"mix\"");
        cases.push_back (refused ("one child tag in other letter case", blob (text)));
    }
    cases.push_back (refused ("attribute repeated", blob (xml (full).replace ("id=\"rate\"", "id=\"rate\" id=\"rat1e\""))));
    // A plain id and a base64-prefixed id on one element count as the same attribute given twice.
    cases.push_back (refused ("attribute both plain and base64", blob (xml (full).replace ("id=\"pan\"", "id=\"pan\" base64:id=\"3.cGFu\""))));
    cases.push_back (refused ("root attribute repeated", blob (xml (full).replace ("<TAVRO_STATE>", "<TAVRO_STATE a=\"1\" a=\"2\">"))));
    cases.push_back (refused ("id missing", blob (xml (full).replace ("id=\"pan\"", "name=\"pan\""))));
    cases.push_back (refused ("value missing", blob (xml (full).replace ("id=\"pan\" value=", "id=\"pan\" level="))));
    // Child order does not matter; tempo shows the values were applied.
    cases.push_back (accepted ("children in another order", blob (xml (Params (full.rbegin(), full.rend()))), "tempo", 133.25f));
    // Unknown attributes on the root and on a child are ignored, not refused.
    cases.push_back (accepted ("other attributes ignored",
                               blob (xml (full).replace ("<TAVRO_STATE>", "<TAVRO_STATE version=\"9\">").replace ("id=\"pan\"", "colour=\"red\" id=\"pan\"")),
                               "pan", 0.62f));

    // The value texts.
    struct ValueCase
    {
        const char* name;
        const char* id;
        const char* text;
        bool ok;
        float value;
    };
    // Each case replaces one value in the full state. Most refusals sit one step outside a range,
    // off a step, or are not a number. Accepted texts need not be in the form the processor
    // writes: an exponent, a plus sign or leading white space are all allowed. Tempo 120.004 is
    // applied as 120.0, snapped to its step.
    const ValueCase values[] = {
        { "value empty", "volume", "", false, 0 },
        { "value with letters after the number", "volume", "0.5abc", false, 0 },
        { "value with a space after the number", "volume", "0.5 ", false, 0 },
        { "value with a decimal comma", "volume", "0,5", false, 0 },
        { "value nan", "volume", "nan", false, 0 },
        { "value inf", "volume", "inf", false, 0 },
        { "value overflowing to infinity", "tempo", "1e999", false, 0 },
        { "value below the range", "point03", "-0.0001", false, 0 },
        { "value just above the range", "point03", "1.0000001", false, 0 },
        { "cutoff not whole", "cutoff", "1234.5", false, 0 },
        { "cutoff below its start", "cutoff", "39", false, 0 },
        { "cutoff above its end", "cutoff", "20001", false, 0 },
        { "shape past the last choice", "shape", "6", false, 0 },
        { "shape negative", "shape", "-1", false, 0 },
        { "shape not whole", "shape", "2.5", false, 0 },
        { "rate past the last choice", "rate", "8", false, 0 },
        { "host between off and on", "host", "0.5", false, 0 },
        { "custom 2", "custom", "2", false, 0 },
        { "tempo below its start", "tempo", "29.99", false, 0 },
        { "speed below its start", "speed", "0.2499", false, 0 },
        { "host 1e0", "host", "1e0", true, 1.0f },
        { "cutoff whole", "cutoff", "1234", true, 1234.0f },
        { "cutoff with an exponent", "cutoff", "1.5e3", true, 1500.0f },
        { "cutoff at its start", "cutoff", "40", true, 40.0f },
        { "cutoff at its end", "cutoff", "20000", true, 20000.0f },
        { "rate last choice", "rate", "7", true, 7.0f },
        { "shape written 5.0", "shape", "5.0", true, 5.0f },
        { "leading white space", "volume", " \t0.25", true, 0.25f },
        { "explicit plus sign", "pan", "+0.5", true, 0.5f },
        { "no digit before the point", "filter", ".75", true, 0.75f },
#if ! defined(_WIN32) // the Windows C library reads no hexadecimal forms
        // Applied as the number that was checked: JUCE's own reading of the text would give 0.
        { "hexadecimal", "point07", "0x1p-2", true, 0.25f },
#endif
        { "tempo between snapping steps", "tempo", "120.004", true, 120.0f },
        { "speed at its end", "speed", "4", true, 4.0f },
    };
    for (const auto& v : values)
    {
        // with() changes only the entry whose ID matches, so the other 43 keep fullState's values.
        auto b = blob (xml (with (full, v.id, v.text)));
        cases.push_back (v.ok ? accepted (v.name, std::move (b), v.id, v.value) : refused (v.name, std::move (b)));
    }

    // The earlier nine-parameter form.
    const auto legacy = legacyState();
    // The nine-parameter form is accepted only when it is exactly those nine IDs, each once; the
    // refusals below each break one of these rules.
    cases.push_back (accepted ("legacy form", blob (xml (legacy)), "cutoff", 880.0f));
    cases.push_back (refused ("legacy form with speed in place of tempo", blob (xml (plus (without (legacy, "tempo"), "speed", "1")))));
    cases.push_back (refused ("legacy form with a point in place of mix", blob (xml (plus (without (legacy, "mix"), "point00", "0.5")))));
    cases.push_back (refused ("legacy form with one ID twice", blob (xml (plus (without (legacy, "rate"), "shape", "1")))));
    cases.push_back (refused ("legacy form with a bad value", blob (xml (with (legacy, "rate", "8")))));
    cases.push_back (refused ("legacy form plus speed", blob (xml (plus (legacy, "speed", "1")))));
    cases.push_back (refused ("eight legacy parameters", blob (xml (without (legacy, "host")))));

    return cases;
}

TEST (SessionState, ReaderAcceptsAndRefusesBlobs)
{
    for (const auto& c : blobCases())
    {
        // Names the failing case in any message from this iteration.
        SCOPED_TRACE (c.name);

        // Start away from both the defaults and the blob's values, so that any change shows.
        TavroProcessor processor;
        moveEveryParameter (processor);
        const auto before = snapshot (processor);
        GestureRecorder recorder (processor);

        // Uses the case's size, not the block's, so the size cases reach the reader.
        const auto result = processor.restoreState (c.data.getData(), c.size);
        EXPECT_EQ (result, c.accepted);

        if (c.accepted)
        {
            // Only the one named parameter is checked here; AcceptedBlobSetsEveryParameter covers
            // the rest.
            EXPECT_NEAR (plain (processor, c.id), c.value, 1.0e-6f);
        }
        else
        {
            // A refused blob must change no parameter and send no gesture to the host.
            EXPECT_EQ (snapshot (processor), before);
            EXPECT_TRUE (recorder.events().empty()) << recorder.describe();
        }
    }
}

TEST (SessionState, AcceptedBlobSetsEveryParameter)
{
    TavroProcessor processor;
    ASSERT_TRUE (restore (processor, blob (xml (fullState()))));

    // Every entry of fullState must arrive, compared with its text read as a number.
    for (const auto& [id, text] : fullState())
        EXPECT_NEAR (plain (processor, id), text.getDoubleValue(), 1.0e-6) << id;
}

// moveEveryParameter first moves the parameters the legacy form lacks, so their return to the
// defaults below is a real change.
TEST (SessionState, LegacyBlobSetsItsNineAndReturnsTheRestToTheirDefaults)
{
    TavroProcessor processor;
    moveEveryParameter (processor);

    ASSERT_TRUE (restore (processor, blob (xml (legacyState()))));

    EXPECT_EQ (plain (processor, "shape"), 3.0f);
    EXPECT_EQ (plain (processor, "rate"), 5.0f);
    EXPECT_NEAR (plain (processor, "volume"), 0.5f, 1.0e-6f);
    EXPECT_NEAR (plain (processor, "pan"), 0.25f, 1.0e-6f);
    EXPECT_NEAR (plain (processor, "filter"), 0.75f, 1.0e-6f);
    EXPECT_EQ (plain (processor, "cutoff"), 880.0f);
    EXPECT_NEAR (plain (processor, "mix"), 0.6f, 1.0e-6f);
    EXPECT_EQ (plain (processor, "host"), 0.0f);
    EXPECT_NEAR (plain (processor, "tempo"), 98.5f, 1.0e-4f);

    // Speed, custom and the curve points are absent from the legacy form and go back to their
    // defaults: 1, 0 and defaultCurve.
    EXPECT_EQ (plain (processor, "speed"), 1.0f);
    EXPECT_EQ (plain (processor, "custom"), 0.0f);
    for (int i = 0; i < 33; ++i)
        EXPECT_NEAR (plain (processor, pointId (i)), defaultCurve[i], 5.0e-7f) << pointId (i);

    // What is written afterwards is the current form, complete.
    juce::MemoryBlock data;
    // Once restored from the legacy form, the processor writes the full current form, and that
    // blob restores to the same snapshot.
    processor.getStateInformation (data);
    TavroProcessor copy;
    ASSERT_TRUE (restore (copy, data));
    EXPECT_EQ (snapshot (copy), snapshot (processor));
}
} // namespace

namespace
{
/** Runs a function on a thread of its own with a small stack, as some hosts restore sessions. */
class SmallStackThread : public juce::Thread
{
public:
    // A 256 KiB stack, passed to juce::Thread as its stack size.
    explicit SmallStackThread (std::function<void()> f)
        : juce::Thread ("state reader", 256 * 1024)
        , job (std::move (f))
    {
    }

    void run() override { job(); }

private:
    std::function<void()> job;
};

// A document that is never closed and holds far more than 256 '<'; restoreState must refuse it
// without using up the small stack.
TEST (SessionState, DeeplyNestedDocumentIsRefusedEvenOnASmallStack)
{
    // As deep as a blob of the largest accepted size allows: one element inside the next.
    const juce::String prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    // The prolog is 39 characters, so (65536 − 9 − 39) / 3 gives 21829 elements of 3 bytes each,
    // and the blob is 48 + 65487 = 65535 bytes.
    const auto depth = (65536 - 9 - prolog.length()) / 3;
    const auto data = state_blobs::blob (prolog + juce::String::repeatedString ("<a>", depth));
    ASSERT_LE (data.getSize(), 65536u);

    TavroProcessor processor;
    const auto before = test_support::snapshot (processor);
    // Starts true, so a job that never ran cannot pass as a refusal.
    bool result = true;

    SmallStackThread reader ([&]
                             { result = processor.restoreState (data.getData(), (int) data.getSize()); });
    ASSERT_TRUE (reader.startThread());
    // Waits up to ten seconds for the job to finish.
    ASSERT_TRUE (reader.waitForThreadToExit (10000));

    EXPECT_FALSE (result);
    EXPECT_EQ (test_support::snapshot (processor), before);
}
} // namespace

namespace
{
// readStateBlob checks against whatever rules it is given. Here the first three numbers of each
// entry act as range start, end and step, as the "below the range" and "between the steps"
// refusals show.
TEST (StateReader, ChecksABlobAgainstTheRulesItIsGiven)
{
    // No processor: three parameters of its own, under a root of its own.
    const tavro::StateRules rules { "R", { { "level", 0.0f, 1.0f, 0.01f, 0.5f }, { "steps", 0.0f, 7.0f, 1.0f, 2.0f }, { "hertz", 40.0f, 20000.0f, 1.0f, 20000.0f } } };
    // Builds a blob under the given root, "R" unless another is named, and returns the reader's
    // optional result.
    const auto read = [&rules] (const state_blobs::Params& params, const juce::String& root = "R")
    {
        const auto data = state_blobs::blob (state_blobs::xml (params, root));
        return tavro::readStateBlob (data.getData(), (int) data.getSize(), rules);
    };

    const auto tree = read ({ { "level", "0.25" }, { "steps", "7" }, { "hertz", "40" } });
    ASSERT_TRUE (tree.has_value());
    EXPECT_EQ (tree->getNumChildren(), 3);
    // The value is read back as a number from the child whose id is steps.
    EXPECT_EQ ((double) tree->getChildWithProperty ("id", "steps")["value"], 7.0);

    // The root must be the one the rules name; the processor's own root tag is refused here.
    EXPECT_FALSE (read ({ { "level", "0.25" }, { "steps", "7" }, { "hertz", "40" } }, "TAVRO_STATE").has_value()) << "another root";
    EXPECT_FALSE (read ({ { "level", "0.25" }, { "steps", "6.5" }, { "hertz", "40" } }).has_value()) << "between the steps";
    EXPECT_FALSE (read ({ { "level", "0.25" }, { "steps", "7" }, { "hertz", "39" } }).has_value()) << "below the range";
    EXPECT_FALSE (read ({ { "level", "0.25" }, { "steps", "7" } }).has_value()) << "one missing";
    // Three children, as the rules expect, but one ID is not in the rules, so the count alone does
    // not decide.
    EXPECT_FALSE (read ({ { "level", "0.25" }, { "steps", "7" }, { "volume", "0.5" } }).has_value()) << "one not in the rules";
}
} // namespace
