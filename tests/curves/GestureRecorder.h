#pragma once

#include "Plugin.h"

#include <gtest/gtest.h>

#include <vector>

/** Records what a host hears from the processor, in order: gesture begins, value changes
    (normalised, as the host receives them) and gesture ends, each with its parameter ID. */
class GestureRecorder : private juce::AudioProcessorListener
{
public:
    enum class Kind
    {
        begin,
        value,
        end
    };

    struct Event
    {
        Kind kind;
        juce::String id;
        float value = 0.0f;
    };

    explicit GestureRecorder (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }

    ~GestureRecorder() override { processor.removeListener (this); }

    const std::vector<Event>& events() const { return recorded; }
    void clear() { recorded.clear(); }

    /** What one complete gesture on a parameter looks like. */
    static std::vector<Event> gesture (const juce::String& id, float normalisedValue)
    {
        return { { Kind::begin, id }, { Kind::value, id, normalisedValue }, { Kind::end, id } };
    }

    static void append (std::vector<Event>& to, const std::vector<Event>& more)
    {
        to.insert (to.end(), more.begin(), more.end());
    }

    /** Fails the test unless the recorded events are exactly the expected ones, in order; values
        are compared to within a float rounding. */
    void expectEvents (const std::vector<Event>& expected, float tolerance = 1.0e-6f) const
    {
        ASSERT_EQ (recorded.size(), expected.size()) << describe();

        for (size_t i = 0; i < expected.size(); ++i)
        {
            const auto& e = expected[i];
            const auto& r = recorded[i];
            ASSERT_EQ (name (r.kind) + " " + r.id.toStdString(), name (e.kind) + " " + e.id.toStdString()) << "event " << i << "\n"
                                                                                                           << describe();

            if (e.kind == Kind::value)
                EXPECT_NEAR (r.value, e.value, tolerance) << "event " << i << " (" << e.id << ")";
        }
    }

    /** Every gesture that began has ended, and none ended without beginning. */
    void expectGesturesClosed() const
    {
        std::map<juce::String, int> open;

        for (const auto& e : recorded)
        {
            if (e.kind == Kind::begin)
                ++open[e.id];
            else if (e.kind == Kind::end)
                EXPECT_GE (--open[e.id], 0) << "gesture on " << e.id << " ended without beginning";
        }

        for (const auto& [id, count] : open)
            EXPECT_EQ (count, 0) << "gesture on " << id << " left open";
    }

    std::string describe() const
    {
        std::string text;

        for (const auto& e : recorded)
            text += name (e.kind) + " " + e.id.toStdString() + (e.kind == Kind::value ? " " + std::to_string (e.value) : "") + "\n";

        return text;
    }

private:
    static std::string name (Kind kind)
    {
        switch (kind)
        {
            case Kind::begin:
                return "begin";
            case Kind::value:
                return "value";
            case Kind::end:
                return "end";
        }
        return {};
    }

    juce::String idOf (int index) const
    {
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]))
            return p->getParameterID();
        return "#" + juce::String (index);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        recorded.push_back ({ Kind::value, idOf (index), newValue });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        recorded.push_back ({ Kind::begin, idOf (index) });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        recorded.push_back ({ Kind::end, idOf (index) });
    }

    juce::AudioProcessor& processor;
    std::vector<Event> recorded;
};

/** Test helpers that read and set a processor's parameters directly, outside the code under test. */
namespace test_params
{
inline juce::RangedAudioParameter& parameter (TavroProcessor& p, const juce::String& id)
{
    auto* parameter = p.apvts.getParameter (id);
    EXPECT_NE (parameter, nullptr) << id;
    return *parameter;
}

/** The live plain value. */
inline float plain (TavroProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

/** Sets a plain value as the host would, without a gesture. */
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

inline juce::String pointId (int i)
{
    return "point" + juce::String (i).paddedLeft ('0', 2);
}

/** The 33 defaults of the curve points: the PUMP shape sampled at i/32, to six decimals. */
inline constexpr float defaultCurve[33] = {
    0.000000f, 0.196477f, 0.354351f, 0.481207f, 0.583138f, 0.665042f, 0.730854f, 0.783735f,
    0.826226f, 0.860369f, 0.887803f, 0.909847f, 0.927560f, 0.941793f, 0.953229f, 0.962419f,
    0.969803f, 0.975736f, 0.980503f, 0.984334f, 0.987412f, 0.989885f, 0.991872f, 0.993469f,
    0.994752f, 0.995784f, 0.996612f, 0.997278f, 0.997813f, 0.998242f, 0.998588f, 0.998865f,
    0.999088f
};
} // namespace test_params
