/*
 * Builds the host-facing parameter list in the order hosts show it: the shape and rate choices,
 * then volume, pan and filter, cutoff, mix, the sync switch, manual tempo, speed and the custom
 * switch, then one float per curve point. Every ParameterID carries version hint 0. The curve
 * points default to the default shape sampled point by point, so the drawn curve starts out as
 * that shape's points.
 */
#include "Parameters.h"

#include <utility>

namespace tavro
{
juce::String pointId (int index)
{
    // Pads the index to two digits: 3 gives "point03" and 32 gives "point32". These texts are the
    // IDs that hosts store, so the padding is part of the saved identity.
    return "point" + juce::String (index).paddedLeft ('0', 2);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Float = juce::AudioParameterFloat;
    using Range = juce::NormalisableRange<float>;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ids::shape, 0 }, "Shape", shapes, defaults::shape));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ids::rate, 0 }, "Rate", rates, defaults::rate));

    // Volume, pan and filter share one plain 0-to-1 range. Their display names are their IDs
    // upper-cased, such as "VOLUME".
    for (const auto& [id, defaultValue] : { std::pair { ids::volume, defaults::volume },
                                            std::pair { ids::pan, defaults::pan },
                                            std::pair { ids::filter, defaults::filter } })
    {
        // The ID is a const char*. Converting it once yields both the ParameterID text and the
        // upper-cased name.
        const juce::String idText (id);
        layout.add (std::make_unique<Float> (juce::ParameterID { idText, 0 }, idText.toUpperCase(), 0.0f, 1.0f, defaultValue));
    }

    // The range runs from 40 Hz to highestCutoff with a step of 1 Hz. The skew of 0.3 is below 1,
    // so more of the control's travel goes to the low frequencies.
    layout.add (std::make_unique<Float> (juce::ParameterID { ids::cutoff, 0 }, "Cutoff Hz",
                                         Range (40.0f, highestCutoff, 1.0f, 0.3f), defaults::cutoff));
    layout.add (std::make_unique<Float> (juce::ParameterID { ids::mix, 0 }, "Mix", 0.0f, 1.0f, defaults::mix));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ids::host, 0 }, "Host sync", defaults::host));
    layout.add (std::make_unique<Float> (juce::ParameterID { ids::tempo, 0 }, "Manual BPM", 30.0f, 300.0f, defaults::tempo));
    // Speed runs from 0.25 to 4 in steps of 0.001. The skew of 0.5 gives the range below 1 a
    // larger share of the travel.
    layout.add (std::make_unique<Float> (juce::ParameterID { ids::speed, 0 }, "Speed multiplier",
                                         Range (0.25f, 4.0f, 0.001f, 0.5f), defaults::speed));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ids::custom, 0 }, "Custom curve", defaults::custom));

    const auto defaultCurve = sampleShape (defaults::shape);

    // Each point's range is continuous (interval 0) and linear (skew 1) over 0 to 1. Point i takes
    // entry i of the sampled default shape.
    for (int i = 0; i < numCurvePoints; ++i)
        layout.add (std::make_unique<Float> (juce::ParameterID { pointId (i), 0 }, "Curve point " + juce::String (i + 1),
                                             Range (0.0f, 1.0f, 0.0f, 1.0f), defaultCurve[(size_t) i]));

    return layout;
}
} // namespace tavro
