#include "Parameters.h"

namespace tavro
{
juce::String pointId (int index)
{
    return "point" + juce::String (index).paddedLeft ('0', 2);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Float = juce::AudioParameterFloat;
    using Range = juce::NormalisableRange<float>;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ids::shape, 0 }, "Shape", shapes, 0));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ids::rate, 0 }, "Rate", rates, 2));

    for (const auto* id : { ids::volume, ids::pan, ids::filter })
    {
        const juce::String idText (id);
        layout.add (std::make_unique<Float> (juce::ParameterID { idText, 0 }, idText.toUpperCase(),
                                             0.0f, 1.0f, idText == ids::volume ? 0.85f : 0.0f));
    }

    layout.add (std::make_unique<Float> (juce::ParameterID { ids::cutoff, 0 }, "Cutoff Hz",
                                         Range (40.0f, 20000.0f, 1.0f, 0.3f), 20000.0f));
    layout.add (std::make_unique<Float> (juce::ParameterID { ids::mix, 0 }, "Mix", 0.0f, 1.0f, 1.0f));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ids::host, 0 }, "Host sync", true));
    layout.add (std::make_unique<Float> (juce::ParameterID { ids::tempo, 0 }, "Manual BPM", 30.0f, 300.0f, 120.0f));
    layout.add (std::make_unique<Float> (juce::ParameterID { ids::speed, 0 }, "Speed multiplier",
                                         Range (0.25f, 4.0f, 0.001f, 0.5f), 1.0f));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ids::custom, 0 }, "Custom curve", false));

    const auto defaultCurve = sampleShape (pumpShape);

    for (int i = 0; i < numCurvePoints; ++i)
        layout.add (std::make_unique<Float> (juce::ParameterID { pointId (i), 0 }, "Curve point " + juce::String (i + 1),
                                             Range (0.0f, 1.0f, 0.0f, 1.0f), defaultCurve[(size_t) i]));

    return layout;
}
} // namespace tavro
