#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "Parameters.h"
#include "curves/CurveEditing.h"
#include "engine/DrivingCurve.h"
#include "engine/ModulationEngine.h"

#include <array>
#include <atomic>

/** The effect as hosts and the standalone application see it: the parameter set, the
    host-facing answers, and the real-time engine that processBlock drives. Curve editing, the
    factory presets, the state blob and preset files are plain functions (curves/, state/) whose
    results the processor writes into its parameters. */
class TavroProcessor : public juce::AudioProcessor
{
public:
    TavroProcessor();
    ~TavroProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout layout();

    // Curve editing: every change reaches the host inside a change gesture.
    void setValue (const juce::String& parameterId, float plainValue);
    tavro::Curve getCurve() const;
    void setCurve (const tavro::Curve& curve);
    void selectShape (int shapeIndex);
    void beginCurveEdit();
    void editCurveSpan (int firstIndex, float firstValue, int secondIndex, float secondValue);
    void endCurveEdit();

    // Factory presets.
    void applyPreset (int presetIndex);

    // Session state and preset files. A refused blob or file changes nothing.
    bool restoreState (const void* data, int sizeInBytes);
    bool savePresetFile (const juce::File& file);
    bool loadPresetFile (const juce::File& file);

    //==============================================================================
    // What the editor, the renderer and the tests read, lock-free from any thread.

    /** The live value of a main parameter, in the units of the parameter table. */
    float rawValue (tavro::MainParameter which) const noexcept { return rawParams[(size_t) which]->load(); }

    /** What drives the movement now: the custom switch, the shape and the drawn points. */
    tavro::DrivingCurve drivingCurve() const noexcept;

    /** The audio path's state, as the last block or prepareToPlay left it. */
    const tavro::ModulationEngine& getEngine() const noexcept { return engine; }

    /** Holds the engine to a set of kernels (tests and benchmarks); between blocks only. */
    void useKernels (const tavro::vmath::Kernels& kernels) noexcept { engine.kernels = &kernels; }

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;

    // Published by the audio thread at the end of every block, for the editor.
    std::atomic<float> uiPhase { 0.0f };
    std::atomic<float> uiBpm { tavro::defaults::tempo };
    std::atomic<bool> uiHostLocked { false };

private:
    bool presetsArePrograms() const;
    void makeEdits (const tavro::ParameterEdits& edits);

    // Tempo clock, smoothers and filter states: written only by prepareToPlay and the audio thread.
    tavro::ModulationEngine engine;

    // Live values of the parameters, looked up once by the constructor.
    std::array<std::atomic<float>*, tavro::numMainParameters> rawParams {};
    std::array<std::atomic<float>*, tavro::numCurvePoints> pointParams {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavroProcessor)
};
