/*
 * Connects the host to the modulation engine. The constructor caches an atomic pointer for each
 * main parameter and each curve point. processBlock reads them all once into BlockSettings,
 * queries the play head only when host sync is on, and lets the engine process channels 0 and 1 in
 * place. It then publishes phase, tempo and lock state in atomics for the editor. Editor actions
 * and presets go through makeEdits, which wraps each write in its own change gesture, while a
 * curve stroke keeps gestures open on every point from beginCurveEdit to endCurveEdit.
 */
#include "Plugin.h"

#include "curves/FactoryPresets.h"
#include "editor/TavroEditor.h"
#include "state/PresetFiles.h"
#include "state/SessionState.h"

namespace
{
/** Every parameter the audio path reads, each read once, for one block. */
tavro::BlockSettings readBlockSettings (const std::array<std::atomic<float>*, tavro::numMainParameters>& raw,
                                        const std::array<std::atomic<float>*, tavro::numCurvePoints>& points) noexcept
{
    // Each field is one atomic load. The block works on this snapshot, so a parameter the host
    // moves mid-block can't change partway through it.
    tavro::BlockSettings s;
    s.shape = raw[tavro::shapeParam]->load();
    s.rate = raw[tavro::rateParam]->load();
    s.volume = raw[tavro::volumeParam]->load();
    s.pan = raw[tavro::panParam]->load();
    s.filter = raw[tavro::filterParam]->load();
    s.cutoff = raw[tavro::cutoffParam]->load();
    s.mix = raw[tavro::mixParam]->load();
    s.host = raw[tavro::hostParam]->load();
    s.tempo = raw[tavro::tempoParam]->load();
    s.speed = raw[tavro::speedParam]->load();
    s.custom = raw[tavro::customParam]->load();

    for (size_t i = 0; i < points.size(); ++i)
        s.curve[i] = points[i]->load();

    return s;
}

/** What the play head reports, if there is one and it answers. */
tavro::HostPosition readTransport (juce::AudioPlayHead* playHead, double frameworkSampleRate)
{
    // The framework's sample rate is set even when there is no play head. hasPosition stays false
    // unless getPosition answers.
    tavro::HostPosition transport;
    transport.sampleRate = frameworkSampleRate;

    if (playHead == nullptr)
        return transport;

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return transport;

    transport.hasPosition = true;
    transport.playing = position->getIsPlaying();

    // BPM and PPQ are each optional. Either one the host leaves unanswered keeps HostPosition's
    // default.
    if (const auto bpm = position->getBpm())
        transport.bpm = *bpm;
    if (const auto ppq = position->getPpqPosition())
        transport.ppq = *ppq;

    return transport;
}
} // namespace

// The default layout is stereo in and out; isBusesLayoutSupported also accepts mono. apvts is
// declared before rawParams and pointParams, so it exists when the body looks values up.
TavroProcessor::TavroProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, "TAVRO_STATE", layout())
{
    // mainParameterIds follows MainParameter order, so rawParams[shapeParam] points at the shape's
    // live value. Each pointer lives as long as apvts does.
    for (size_t i = 0; i < rawParams.size(); ++i)
        rawParams[i] = apvts.getRawParameterValue (tavro::mainParameterIds[i]);

    for (size_t i = 0; i < pointParams.size(); ++i)
        pointParams[i] = apvts.getRawParameterValue (tavro::pointId ((int) i));
}

TavroProcessor::~TavroProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout TavroProcessor::layout()
{
    return tavro::createParameterLayout();
}

//==============================================================================
const juce::String TavroProcessor::getName() const { return "Halvorn TAVRO"; }

// Only the sample rate reaches the engine; the block size is ignored.
void TavroProcessor::prepareToPlay (double sampleRate, int)
{
    engine.prepare (sampleRate);
}

void TavroProcessor::releaseResources() {}

void TavroProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Flushes denormal floats to zero for this block, which avoids slow arithmetic in the engine's
    // smoothers and filters.
    juce::ScopedNoDenormals noDenormals;

    const auto numChannels = buffer.getNumChannels();
    // With no channels the engine isn't run, and the UI atomics keep their last values.
    if (numChannels == 0)
        return;

    const auto settings = readBlockSettings (rawParams, pointParams);
    // With host sync off, a default HostPosition goes to the engine and the play head isn't
    // queried at all.
    const auto transport = settings.host > 0.5f ? readTransport (getPlayHead(), getSampleRate())
                                                : tavro::HostPosition {};

    // Channels beyond the second are never touched.
    auto* left = buffer.getWritePointer (0);
    // A mono buffer passes nullptr for right.
    auto* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    const auto report = engine.process (settings, transport, left, right, buffer.getNumSamples());

    // The editor reads these atomics on its own thread, and they change only once per block.
    uiPhase = report.phase;
    uiBpm = report.bpm;
    uiHostLocked = report.hostLocked;
}

double TavroProcessor::getTailLengthSeconds() const { return 0.1; }
bool TavroProcessor::acceptsMidi() const { return false; }
bool TavroProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* TavroProcessor::createEditor() { return new TavroEditor (*this); }
bool TavroProcessor::hasEditor() const { return true; }

// The factory presets are the LV2 plug-in's programs: its Turtle writes each program as a preset
// holding the full state it sets. The other formats keep a single program, since a VST3 would
// show a program list as one more parameter; their hosts get the presets from the preset box.
bool TavroProcessor::presetsArePrograms() const { return wrapperType == wrapperType_LV2; }

// Outside LV2 there is a single program named "Pump", and selecting it does nothing.
// getCurrentProgram reports 0 even after an LV2 program change, because a program change only
// writes parameters.
int TavroProcessor::getNumPrograms() { return presetsArePrograms() ? tavro::numFactoryPresets : 1; }
int TavroProcessor::getCurrentProgram() { return 0; }

void TavroProcessor::setCurrentProgram (int index)
{
    if (presetsArePrograms())
        applyPreset (index);
}

const juce::String TavroProcessor::getProgramName (int index)
{
    return presetsArePrograms() ? tavro::presetName (index) : juce::String ("Pump");
}
void TavroProcessor::changeProgramName (int, const juce::String&) {}

// Input and output must match and be mono or stereo. Mono-to-mono and stereo-to-stereo pass; mono
// in with stereo out is refused.
bool TavroProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    return input == output
           && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}

//==============================================================================
tavro::DrivingCurve TavroProcessor::drivingCurve() const noexcept
{
    // Only shape, custom and curve are filled in. The other BlockSettings fields keep their
    // defaults, because only these three are meant to decide the curve.
    tavro::BlockSettings settings;
    settings.shape = rawValue (tavro::shapeParam);
    settings.custom = rawValue (tavro::customParam);
    settings.curve = getCurve();
    return tavro::drivingCurve (settings);
}

//==============================================================================
void TavroProcessor::setValue (const juce::String& parameterId, float plainValue)
{
    // Unknown IDs are ignored. The plain value is normalised through the parameter's own range,
    // for example cutoff hertz to a skewed 0-to-1 position. Each write gets its own begin and end,
    // so the host sees one complete gesture per change.
    if (auto* parameter = apvts.getParameter (parameterId))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        parameter->endChangeGesture();
    }
}

void TavroProcessor::makeEdits (const tavro::ParameterEdits& edits)
{
    // Edits are made in list order. Preset and shape edits rely on this because they put the
    // custom switch last.
    for (const auto& edit : edits)
        setValue (edit.id, edit.plainValue);
}

tavro::Curve TavroProcessor::getCurve() const
{
    tavro::Curve curve {};

    // Points are loaded one at a time rather than as a single snapshot.
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = pointParams[i]->load();

    return curve;
}

void TavroProcessor::setCurve (const tavro::Curve& curve) { makeEdits (tavro::curveEdits (curve)); }
void TavroProcessor::selectShape (int shapeIndex) { makeEdits (tavro::shapeSelection (shapeIndex)); }

void TavroProcessor::beginCurveEdit()
{
    // The seed's edits are short gestures of their own, before the stroke's long ones open.
    makeEdits (tavro::strokeSeed (drivingCurve()));

    // Gestures open on all points even if the stroke touches only a few. endCurveEdit closes every
    // one of them, so each begin needs its matching end.
    for (int i = 0; i < tavro::numCurvePoints; ++i)
        apvts.getParameter (tavro::pointId (i))->beginChangeGesture();
}

void TavroProcessor::editCurveSpan (int firstIndex, float firstValue, int secondIndex, float secondValue)
{
    // Inside the stroke's open gestures.
    for (const auto& edit : tavro::curveSpan (firstIndex, firstValue, secondIndex, secondValue))
    {
        // There is no null check because curveSpan clamps indices to existing points. Call this
        // only between beginCurveEdit and endCurveEdit, whose gestures cover these writes.
        auto* point = apvts.getParameter (edit.id);
        point->setValueNotifyingHost (point->convertTo0to1 (edit.plainValue));
    }
}

void TavroProcessor::endCurveEdit()
{
    for (int i = 0; i < tavro::numCurvePoints; ++i)
        apvts.getParameter (tavro::pointId (i))->endChangeGesture();
}

void TavroProcessor::applyPreset (int presetIndex) { makeEdits (tavro::presetEdits (presetIndex)); }

//==============================================================================
void TavroProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    tavro::writeStateBlob (apvts.copyState(), destData);
}

// The host ignores the result; a refused blob leaves every parameter as it was.
void TavroProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool TavroProcessor::restoreState (const void* data, int sizeInBytes)
{
    // readStateBlob returns an empty optional for a blob it refuses. replaceState runs only when a
    // tree comes back.
    const auto tree = tavro::readStateBlob (data, sizeInBytes, tavro::stateRulesOf (apvts));

    if (! tree.has_value())
        return false;

    apvts.replaceState (*tree);
    return true;
}

bool TavroProcessor::savePresetFile (const juce::File& file)
{
    // A preset file holds exactly the session-state blob, so loadPresetFile can reuse
    // restoreState.
    juce::MemoryBlock blob;
    getStateInformation (blob);
    return tavro::writePresetFile (file, blob);
}

bool TavroProcessor::loadPresetFile (const juce::File& file)
{
    const auto blob = tavro::readPresetFile (file);
    // Because && short-circuits, restoreState runs only when the file was read.
    return blob.has_value() && restoreState (blob->getData(), (int) blob->getSize());
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The framework's wrappers call this for each new instance and own the returned processor.
    return new TavroProcessor();
}
