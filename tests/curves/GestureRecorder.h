/*
 * Listens to a JUCE audio processor and logs, in order, each gesture begin, parameter change and
 * gesture end that the processor reports to its listeners, together with the parameter's ID. A
 * test builds the sequence it expects with gesture and append, then compares it with expectEvents.
 * It can also check with expectGesturesClosed that every begin has a matching end for each ID. The
 * recorder registers in its constructor and unregisters in its destructor, so the processor must
 * outlive it. Calling clear empties the log between steps of a test.
 */
#pragma once

#include "Plugin.h"
#include "support/DefaultCurve.h"
#include "support/Processor.h"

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

    /* For begin and end events, value stays at 0 and is never compared. */
    struct Event
    {
        Kind kind;
        juce::String id;
        float value = 0.0f;
    };

    /* Registering here means only events raised after construction are recorded. */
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
        /* For example, gesture ("volume", 0.85f) gives begin volume, value volume 0.85, end
           volume, which is the order a host sees for a single edit. */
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
        /* Sizes are asserted first so that the loop below never reads past the end of recorded; on
           failure the whole log is printed. */
        ASSERT_EQ (recorded.size(), expected.size()) << describe();

        for (size_t i = 0; i < expected.size(); ++i)
        {
            const auto& e = expected[i];
            const auto& r = recorded[i];
            /* Kind and ID are joined into one string so a mismatch prints both readably. ASSERT
               stops at the first mismatch, because every later event would be shifted and report
               noise. */
            ASSERT_EQ (name (r.kind) + " " + r.id.toStdString(), name (e.kind) + " " + e.id.toStdString()) << "event " << i << "\n"
                                                                                                           << describe();

            if (e.kind == Kind::value)
                EXPECT_NEAR (r.value, e.value, tolerance) << "event " << i << " (" << e.id << ")";
        }
    }

    /** Every gesture that began has ended, and none ended without beginning. */
    void expectGesturesClosed() const
    {
        /* operator[] starts an unseen ID at 0, so an end with no begin takes its count to -1 and
           fails the EXPECT_GE. */
        std::map<juce::String, int> open;

        for (const auto& e : recorded)
        {
            if (e.kind == Kind::begin)
                ++open[e.id];
            else if (e.kind == Kind::end)
                EXPECT_GE (--open[e.id], 0) << "gesture on " << e.id << " ended without beginning";
        }

        /* A positive count left here means that many begins on the ID never ended; nested begins
           need as many ends. */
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
        /* Reached only by a value outside the three enumerators. */
        return {};
    }

    juce::String idOf (int index) const
    {
        /* A parameter that is not a RangedAudioParameter has no ID, so it is named by its index
           instead, for example "#3". */
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]))
            return p->getParameterID();
        return "#" + juce::String (index);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        /* The index is turned into an ID at the moment of the call, so the log holds names, not
           indices. */
        recorded.push_back ({ Kind::value, idOf (index), newValue });
    }

    /* Other processor changes, such as latency or program changes, are not logged. */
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
