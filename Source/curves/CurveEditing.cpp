#include "Plugin.h"

#include <algorithm>

namespace
{
/** The parameter object of curve point i; all 33 always exist. */
juce::RangedAudioParameter& pointParameter (juce::AudioProcessorValueTreeState& apvts, int index)
{
    auto* parameter = apvts.getParameter (tavro::pointId (index));
    jassert (parameter != nullptr);
    return *parameter;
}
} // namespace

void TavroProcessor::setValue (const juce::String& parameterId, float plainValue)
{
    if (auto* parameter = apvts.getParameter (parameterId))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        parameter->endChangeGesture();
    }
}

tavro::Curve TavroProcessor::getCurve() const
{
    tavro::Curve curve {};

    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = pointParams[i]->load();

    return curve;
}

void TavroProcessor::setCurve (const tavro::Curve& curve)
{
    for (int i = 0; i < tavro::numCurvePoints; ++i)
        setValue (tavro::pointId (i), curve[(size_t) i]);
}

void TavroProcessor::selectShape (int shapeIndex)
{
    if (shapeIndex < 0 || shapeIndex >= tavro::numShapes)
        return;

    // The points stay as they are, so that switching the custom curve on again recalls them.
    setValue (tavro::ids::shape, (float) shapeIndex);
    setValue (tavro::ids::custom, 0.0f);
}

void TavroProcessor::beginCurveEdit()
{
    // Drawing on a built-in shape starts from that shape's table: seed the points with short
    // gestures of their own before the stroke's long gestures open.
    if (rawParams[tavro::customParam]->load() <= 0.5f)
    {
        const auto shape = (int) rawParams[tavro::shapeParam]->load();
        setCurve (tavro::sampleShape (shape));
        setValue (tavro::ids::custom, 1.0f);
    }

    for (int i = 0; i < tavro::numCurvePoints; ++i)
        pointParameter (apvts, i).beginChangeGesture();
}

void TavroProcessor::editCurveSpan (int firstIndex, float firstValue, int secondIndex, float secondValue)
{
    constexpr int lastPoint = tavro::numCurvePoints - 1;
    auto a = std::clamp (firstIndex, 0, lastPoint);
    auto b = std::clamp (secondIndex, 0, lastPoint);
    auto va = firstValue;
    auto vb = secondValue;

    if (b < a)
    {
        std::swap (a, b);
        std::swap (va, vb);
    }

    // A straight line from (a, va) to (b, vb). The points' range is 0 to 1, so a value is its own
    // normalised value; the stroke's open gestures cover these changes.
    for (int i = a; i <= b; ++i)
    {
        const auto t = a == b ? 1.0f : (float) (i - a) / (float) (b - a);
        const auto v = std::clamp (va + (vb - va) * t, 0.0f, 1.0f);
        pointParameter (apvts, i).setValueNotifyingHost (v);
    }
}

void TavroProcessor::endCurveEdit()
{
    for (int i = 0; i < tavro::numCurvePoints; ++i)
        pointParameter (apvts, i).endChangeGesture();
}
