/*
 * A minimal LV2 host for the tests, built on lilv. One process-wide world loads the bundles on
 * LV2_PATH, and one process-wide URID map hands out ids counting from 1. An Instance instantiates
 * the plug-in with a chosen set of features, connects the audio, atom and control ports to its own
 * buffers, activates it and opens a forge sequence on the atom input. setParameter and setPosition
 * append patch:Set and time:Position objects to that open sequence; run closes it, runs the
 * plug-in and opens a fresh one, so events must be queued before the run they belong to. State
 * passes through the plug-in's state interface as one string, which the helpers decode from JUCE's
 * base64 and scan for PARAM values.
 */
#include "Lv2Host.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <cstdlib>
#include <cstring>
#include <regex>

namespace lv2_host
{
namespace
{
    constexpr const char* stateKey = "https://halvorn.com/plugins/tavro:StateString";
    // Bytes per atom port buffer; the buffers are vectors of LV2_Atom_Sequence, which keeps the
    // memory aligned for a sequence header, hence the division below.
    constexpr size_t atomBytes = 65536;

    struct WorldDeleter
    {
        void operator() (LilvWorld* w) const { lilv_world_free (w); }
    };
} // namespace

// A parameter URI is the plug-in URI, a colon and the id.
std::string parameterUri (const std::string& id) { return std::string (pluginUri) + ":" + id; }

const std::vector<std::string>& parameterIds()
{
    // Built once, on first call: the 11 main ids, then 33 curve ids from point00 to point32,
    // zero-padded below 10.
    static const auto ids = []
    {
        std::vector<std::string> v { "shape", "rate", "volume", "pan", "filter", "cutoff",
                                     "mix", "host", "tempo", "speed", "custom" };
        for (int i = 0; i < 33; ++i)
            v.push_back ((i < 10 ? "point0" : "point") + std::to_string (i));
        return v;
    }();
    return ids;
}

//==============================================================================
UridMap::UridMap()
{
    // The LV2 callbacks are plain function pointers, so the object travels as the handle and the
    // captureless lambdas cast it back.
    mapFeature.handle = this;
    mapFeature.map = [] (LV2_URID_Map_Handle h, const char* uri)
    { return static_cast<UridMap*> (h)->map (uri); };
    unmapFeature.handle = this;
    unmapFeature.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID urid)
    { return static_cast<UridMap*> (h)->unmap (urid); };
}

// Function-local static: every Instance and helper shares one map, so a URI keeps the same id
// across instances for the whole process.
UridMap& UridMap::get()
{
    static UridMap instance;
    return instance;
}

LV2_URID UridMap::map (const char* uri)
{
    if (const auto it = ids.find (uri); it != ids.end())
        return it->second;

    uris.emplace_back (uri);
    // A new id is the URI's 1-based position in uris: the first URI mapped gets 1 and the second
    // gets 2, leaving 0, the URID LV2 treats as invalid, unused.
    return ids[uri] = (LV2_URID) uris.size();
}

const char* UridMap::unmap (LV2_URID urid) const
{
    // The reverse lookup indexes into uris; 0 or any id not yet issued gives nullptr.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

//==============================================================================
LilvWorld* world()
{
    // LV2_PATH, set by the test command, names the built bundle's folder and the system's
    // specification bundles, never the user's ~/.lv2.
    static const std::unique_ptr<LilvWorld, WorldDeleter> w = []
    {
        // Loads every bundle on LV2_PATH once, at first use; the world then lives until the
        // process exits.
        std::unique_ptr<LilvWorld, WorldDeleter> result (lilv_world_new());
        lilv_world_load_all (result.get());
        return result;
    }();
    return w.get();
}

const LilvPlugin* plugin()
{
    // Each call makes and frees its own URI node; the plug-in pointer belongs to the world.
    auto* uri = lilv_new_uri (world(), pluginUri);
    const auto* found = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world()), uri);

    // The bundle's data files (dsp.ttl) load when the host first asks for more than the manifest.
    static bool loaded = false;
    // The load runs until one call reads at least one file; a call that loads nothing or fails
    // leaves the flag false, so the next call tries again.
    if (found != nullptr && ! loaded)
        loaded = lilv_world_load_resource (world(), uri) > 0;

    lilv_node_free (uri);
    return found;
}

//==============================================================================
Instance::Instance (double rate, int blockSize, Features features)
    : sampleRate (rate)
    , maxBlockSize (blockSize)
    , atomIn (atomBytes / sizeof (LV2_Atom_Sequence))
    , atomOut (atomBytes / sizeof (LV2_Atom_Sequence))
{
    // The audio buffers are sized before the plug-in lookup, so even a missing plug-in leaves
    // input and output at blockSize.
    auto& urids = UridMap::get();
    lv2_atom_forge_init (&forge, &urids.mapFeature);
    // Stored for run, which marks the output buffer as an empty chunk before every block.
    chunkType = urids.map (LV2_ATOM__Chunk);

    for (auto* buffers : { &input, &output })
        for (auto& b : *buffers)
            b.assign ((size_t) blockSize, 0.0f);

    const auto* p = plugin();
    if (p == nullptr)
        return;

    // The option values are members, so the addresses the options hold stay valid after the
    // constructor returns.
    maxBlockOption = blockSize;
    rateOption = (float) rate;
    const auto intType = urids.map (LV2_ATOM__Int);
    const auto floatType = urids.map (LV2_ATOM__Float);
    // The entry with key 0 and a null value ends the options list.
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlockOption },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlockOption },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &rateOption },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };

    const LV2_Feature mapFeature { LV2_URID__map, &urids.mapFeature };
    const LV2_Feature unmapFeature { LV2_URID__unmap, &urids.unmapFeature };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };

    // unmap is always offered; each of the three required features is added only when its Features
    // flag is set, and the list ends with nullptr as LV2 requires.
    std::vector<const LV2_Feature*> list { &unmapFeature };
    if (features.map)
        list.push_back (&mapFeature);
    if (features.options)
        list.push_back (&optionsFeature);
    if (features.boundedBlockLength)
        list.push_back (&boundedFeature);
    list.push_back (nullptr);

    // A null result, for example when a required feature is missing, ends the constructor with no
    // ports connected.
    instance = lilv_plugin_instantiate (p, rate, list.data());
    if (instance == nullptr)
        return;

    // Ports are found by symbol, not index; ASSERT_NE returns only from the lambda, so an unknown
    // symbol fails the test while the remaining ports still connect.
    const auto connect = [&] (const char* symbol, void* data)
    {
        auto* node = lilv_new_string (world(), symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (p, node);
        lilv_node_free (node);
        ASSERT_NE (port, nullptr) << symbol;
        lilv_instance_connect_port (instance, lilv_port_get_index (p, port), data);
    };
    connect ("audio_in_1", input[0].data());
    connect ("audio_in_2", input[1].data());
    connect ("audio_out_1", output[0].data());
    connect ("audio_out_2", output[1].data());
    connect ("in", atomIn.data());
    connect ("out", atomOut.data());
    // The control ports point at Instance members, which the plug-in reads or writes during run.
    connect ("latency", &latency);
    connect ("freeWheeling", &freeWheeling);
    connect ("enabled", &enabled);

    // The sequence opens after activation, so events queued before the first run land in atomIn.
    lilv_instance_activate (instance);
    beginSequence();
}

Instance::~Instance()
{
    // A refused instantiation has nothing to deactivate or free.
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

void Instance::beginSequence()
{
    // Rewinds the forge to the start of atomIn and opens a sequence stamped in frames (unit 0);
    // the sequence stays open until run pops it, so every event forged in between joins it.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomIn.data()), atomIn.size() * sizeof (LV2_Atom_Sequence));
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
}

void Instance::setParameter (const std::string& id, float plainValue, uint32_t frame)
{
    auto& urids = UridMap::get();
    LV2_Atom_Forge_Frame object;
    // frame is the sample offset of the event within the next run's block.
    lv2_atom_forge_frame_time (&forge, frame);
    // A patch:Set whose property is the parameter's URID and whose value is the plain float.
    lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
    // Setting an id for the first time maps a new URI into the shared map.
    lv2_atom_forge_urid (&forge, urids.map (parameterUri (id).c_str()));
    lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
    lv2_atom_forge_float (&forge, plainValue);
    lv2_atom_forge_pop (&forge, &object);
}

void Instance::setPosition (const Position& position, uint32_t frame)
{
    auto& urids = UridMap::get();
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time (&forge, frame);
    lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_TIME__Position));
    // Only fields that hold a value are written, so a Position with empty fields sends a partial
    // time object.
    if (position.frame)
    {
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__frame));
        lv2_atom_forge_long (&forge, *position.frame);
    }
    if (position.speed)
    {
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__speed));
        lv2_atom_forge_float (&forge, *position.speed);
    }
    if (position.bar)
    {
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__bar));
        lv2_atom_forge_long (&forge, *position.bar);
    }
    if (position.barBeat)
    {
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__barBeat));
        lv2_atom_forge_float (&forge, *position.barBeat);
    }
    if (position.beat)
    {
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beat));
        // beat goes out as a double, unlike barBeat, which is a float.
        lv2_atom_forge_double (&forge, *position.beat);
    }
    if (position.beatsPerBar)
    {
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beatsPerBar));
        lv2_atom_forge_float (&forge, *position.beatsPerBar);
    }
    if (position.beatUnit)
    {
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beatUnit));
        lv2_atom_forge_int (&forge, *position.beatUnit);
    }
    if (position.beatsPerMinute)
    {
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, *position.beatsPerMinute);
    }
    lv2_atom_forge_pop (&forge, &object);
}

void Instance::run (uint32_t numFrames)
{
    // Closing the sequence makes its size header cover every event queued since the last run.
    lv2_atom_forge_pop (&forge, &sequenceFrame);

    // The output port's capacity, as a host sets it before every block.
    atomOut[0].atom.type = chunkType;
    // The free space the plug-in may write: 65536 bytes less the 8-byte atom header leaves 65528.
    atomOut[0].atom.size = (uint32_t) (atomOut.size() * sizeof (LV2_Atom_Sequence) - sizeof (LV2_Atom));

    lilv_instance_run (instance, numFrames);
    // Reopens an empty sequence, so the next block starts with no events.
    beginSequence();
}

//==============================================================================
namespace
{
    struct SavedProperties
    {
        std::map<std::string, std::string> strings;
    };

    LV2_State_Status storeProperty (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
    {
        auto& urids = UridMap::get();
        // Keeps only string properties, keyed by their URI; size counts the terminating null,
        // which size - 1 drops. Other types are ignored but still reported as success.
        if (type == urids.map (LV2_ATOM__String) && size > 0)
            static_cast<SavedProperties*> (handle)->strings[urids.unmap (key)] = std::string (static_cast<const char*> (value), size - 1);
        return LV2_STATE_SUCCESS;
    }

    const LV2_State_Interface* stateInterface (LilvInstance* instance)
    {
        return static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    }
} // namespace

std::string Instance::savedState()
{
    const auto* state = stateInterface (instance);
    if (state == nullptr)
        return {};

    SavedProperties saved;
    const LV2_Feature* noFeatures[] = { nullptr };
    // The flags tell the plug-in the saved values must be plain data and portable.
    state->save (lilv_instance_get_handle (instance), storeProperty, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, noFeatures);
    // An absent key yields an empty string through operator[].
    return saved.strings[stateKey];
}

int Instance::restoreStateString (const std::string& text)
{
    const auto* state = stateInterface (instance);
    // -1 when the plug-in has no state interface; otherwise the status the plug-in's restore
    // returns.
    if (state == nullptr)
        return -1;

    struct Source
    {
        const std::string& text;
        LV2_URID key, stringType;
    } source { text, UridMap::get().map (stateKey), UridMap::get().map (LV2_ATOM__String) };

    // Answers only the one state key, with the text and its null terminator; any other key gets
    // nullptr, as if it were absent.
    const auto retrieve = [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
    {
        const auto& s = *static_cast<const Source*> (handle);
        if (key != s.key)
            return nullptr;
        *size = s.text.size() + 1;
        *type = s.stringType;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return s.text.c_str();
    };

    const LV2_Feature* noFeatures[] = { nullptr };
    return (int) state->restore (lilv_instance_get_handle (instance), retrieve, &source, 0, noFeatures);
}

// Reads the plug-in's current state through save and decodes it into a map from id to value.
Values Instance::values() { return valuesOfStateString (savedState()); }

// The wrapper stores the blob in JUCE's own base64 form: the byte count, a dot, then six bits per
// character from this table, least significant bit first.
static const std::string juceBase64Table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

std::optional<std::string> fromJuceBase64 (const std::string& text)
{
    const auto dot = text.find ('.');
    // The prefix must be a non-empty run of digits ending exactly at the first dot; anything else
    // returns nothing.
    if (dot == std::string::npos || dot == 0 || text.find_first_not_of ("0123456789") != dot)
        return {};

    std::string bytes ((size_t) std::stoul (text.substr (0, dot)), '\0');
    size_t bit = 0;
    for (auto c : text.substr (dot + 1))
    {
        const auto value = juceBase64Table.find (c);
        if (value == std::string::npos)
            return {};
        // Each character adds six bits, least significant first, at consecutive bit positions;
        // bits past the byte count are dropped, so 2 bytes (16 bits) ignore the top two bits of
        // the third character.
        for (int k = 0; k < 6; ++k, ++bit)
            if (bit / 8 < bytes.size() && ((value >> k) & 1) != 0)
                bytes[bit / 8] = (char) (bytes[bit / 8] | (1 << (bit % 8)));
    }
    return bytes;
}

std::string toJuceBase64 (const std::string& bytes)
{
    auto text = std::to_string (bytes.size()) + ".";
    // Rounds up to whole characters: 2 bytes give (16 + 5) / 6 = 3 characters, the last holding 4
    // real bits and 2 zero bits.
    const auto numChars = (bytes.size() * 8 + 5) / 6;
    for (size_t i = 0; i < numChars; ++i)
    {
        size_t value = 0;
        for (size_t k = 0; k < 6; ++k)
        {
            const auto bit = i * 6 + k;
            if (bit / 8 < bytes.size() && (((unsigned char) bytes[bit / 8] >> (bit % 8)) & 1) != 0)
                value |= (size_t) 1 << k;
        }
        text += juceBase64Table[value];
    }
    return text;
}

Values valuesOfStateString (const std::string& text)
{
    // The blob: a four-byte tag, a 32-bit length, then the XML text.
    const auto blob = fromJuceBase64 (text);
    // Text that does not decode, or a blob shorter than its 8-byte header, gives an empty map.
    if (! blob || blob->size() < 8)
        return {};

    Values values;
    // Matches a PARAM element only when id comes first and value directly after it; a PARAM laid
    // out differently is skipped.
    static const std::regex param (R"re(<PARAM\s+id="([^"]+)"\s+value="([^"]+)")re");
    for (std::sregex_iterator it (blob->begin() + 8, blob->end(), param), end; it != end; ++it)
        values[(*it)[1]] = std::stof ((*it)[2]);
    return values;
}

// Fills every field except beat, with four beats to the bar and a quarter-note beat unit; beat
// keeps the Position default.
Position ardour (int64_t frame, int64_t bar, float barBeat, float speed, float tempo)
{
    Position p;
    p.frame = frame;
    p.bar = bar;
    p.barBeat = barBeat;
    p.beatsPerBar = 4.0f;
    p.beatUnit = 4;
    p.beatsPerMinute = tempo;
    p.speed = speed;
    return p;
}

// Uses the same scaling to [-0.8, 0.8) as the VST3 host's noise(); channel 0 takes the first
// samples values of the stream and channel 1 the next.
std::array<std::vector<float>, 2> noise (int samples, int64_t seed)
{
    // JUCE's Random: a 48-bit linear congruential generator, the float from the upper 32 bits.
    std::array<std::vector<float>, 2> result;
    for (auto& channel : result)
    {
        channel.resize ((size_t) samples);
        for (auto& sample : channel)
        {
            // Keeps 48 bits of seed at each step; multiplying as unsigned avoids signed overflow.
            seed = (int64_t) ((((uint64_t) seed) * 0x5deece66dULL + 11) & 0xffffffffffffULL);
            // Takes bits 16 to 47 of the seed as the next 32-bit value.
            const auto next = (uint32_t) (int) (seed >> 16);
            auto r = (float) next / ((float) UINT32_MAX + 1.0f);
            // Float rounding can turn a value near 2^32 into exactly 1.0; this pulls r back just
            // below 1, keeping the range half-open.
            if (r == 1.0f)
                r = 1.0f - 1.1920929e-7f;
            sample = r * 1.6f - 0.8f;
        }
    }
    return result;
}
} // namespace lv2_host
