#include "Plugin.h"

#include "editor/TavroEditor.h"

TavroProcessor::TavroProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, "TAVRO_STATE", layout())
{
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

void TavroProcessor::prepareToPlay (double sampleRate, int)
{
    engine.prepare (sampleRate);
}

void TavroProcessor::releaseResources() {}

void TavroProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
}

double TavroProcessor::getTailLengthSeconds() const { return 0.1; }
bool TavroProcessor::acceptsMidi() const { return false; }
bool TavroProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* TavroProcessor::createEditor() { return new TavroEditor (*this); }
bool TavroProcessor::hasEditor() const { return true; }

int TavroProcessor::getNumPrograms() { return 1; }
int TavroProcessor::getCurrentProgram() { return 0; }
void TavroProcessor::setCurrentProgram (int) {}
const juce::String TavroProcessor::getProgramName (int) { return "Pump"; }
void TavroProcessor::changeProgramName (int, const juce::String&) {}

bool TavroProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    return input == output
           && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TavroProcessor();
}
