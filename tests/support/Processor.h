#pragma once

#include "Plugin.h"
#include "support/FakePlayHead.h"
#include "support/ParameterIds.h"

#include <stdexcept>
#include <vector>

/** What the tests do to a processor from outside, as a host would: parameters set and read
    through JUCE's parameter objects alone, and a block's settings and transport as the engine
    is handed them, read straight from the parameter tree and the play head. */
namespace test_support
{
/** The parameter with this ID; a test that names none fails with the ID. */
inline juce::RangedAudioParameter& parameter (TavroProcessor& p, const juce::String& id)
{
    auto* found = p.apvts.getParameter (id);
    if (found == nullptr)
        throw std::invalid_argument ("no parameter " + id.toStdString());
    return *found;
}

/** The live plain value, as the audio thread reads it. */
inline float plain (TavroProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

/** Sets a plain value as a host's automation does, without a gesture. */
inline void setPlain (TavroProcessor& p, const juce::String& id, float value)
{
    auto& param = parameter (p, id);
    param.setValueNotifyingHost (param.convertTo0to1 (value));
}

/** All 44 normalised values, in host order. */
inline std::vector<float> snapshot (TavroProcessor& p)
{
    std::vector<float> values;

    for (auto* param : p.getParameters())
        values.push_back (param->getValue());

    return values;
}

/** A block's settings: every raw value read from the parameter tree. */
inline tavro::BlockSettings blockSettingsOf (TavroProcessor& p)
{
    tavro::BlockSettings s;
    s.shape = plain (p, "shape");
    s.rate = plain (p, "rate");
    s.volume = plain (p, "volume");
    s.pan = plain (p, "pan");
    s.filter = plain (p, "filter");
    s.cutoff = plain (p, "cutoff");
    s.mix = plain (p, "mix");
    s.host = plain (p, "host");
    s.tempo = plain (p, "tempo");
    s.speed = plain (p, "speed");
    s.custom = plain (p, "custom");

    for (int i = 0; i < 33; ++i)
        s.curve[(size_t) i] = plain (p, pointId (i));

    return s;
}

/** What a play head that answers reports, as the engine is handed it. */
inline tavro::HostPosition hostPositionOf (const FakePlayHead& head, double sampleRate)
{
    tavro::HostPosition p;
    p.hasPosition = head.answers;
    p.playing = head.playing;
    p.bpm = head.bpm;
    p.ppq = head.ppq;
    p.sampleRate = sampleRate;
    return p;
}
} // namespace test_support
