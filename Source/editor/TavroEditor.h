#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/TavroLook.h"
#include "editor/TavroWaveEditor.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class TavroProcessor;

/** The effect's window: one fixed 840 by 700 view with every control, a painted header with the
    logo, the tempo line and a status line that tells what the last action did.

    Continuous controls and the CUSTOM and HOST SYNC switches are bound to their parameters by
    attachments; shape buttons, the preset box, drawing and the preset file buttons go through
    the processor's own operations. A 30 Hz timer keeps the lit shape button and the painted
    read-outs in step with the processor. */
class TavroEditor : public juce::AudioProcessorEditor
    , public juce::Timer
{
public:
    explicit TavroEditor (TavroProcessor&);
    ~TavroEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Opens the native dialog that saves (true) or loads (false) a preset file, and reports
        the outcome in the status line when the dialog closes. */
    void choosePreset (bool save);

    /** What happens when a preset file dialog closes with the given result: an empty file means
        the user cancelled, which changes nothing. */
    void handlePresetChoice (bool save, const juce::File& result);

    /** The tempo line: the lock state and the tempo that the audio thread last published. */
    juce::String getTempoLine() const;

    /** The text of the status line. */
    const juce::String& getStatus() const noexcept { return status; }

private:
    void timerCallback() override;

    void updateShapeButtons();
    void updateTooltipWindow();
    void watchControls();
    void setStatus (const juce::String& text);
    void shapeClicked (int shapeIndex);
    void drawingStarted();
    void presetPicked();

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    static constexpr int numKnobs = 6;
    static constexpr int tooltipDelayMs = 700;

    TavroProcessor& processorRef;
    TavroLook look;
    juce::Image logo;
    std::array<juce::TextButton, 6> shapeButtons;
    juce::TextButton hostButton;
    juce::ComboBox rateBox;
    std::array<juce::Slider, numKnobs> knobs;
    std::array<juce::Label, numKnobs> knobLabels;
    std::array<std::unique_ptr<SliderAttachment>, numKnobs> knobAttachments;
    std::unique_ptr<ComboBoxAttachment> rateAttachment;
    std::unique_ptr<ButtonAttachment> hostAttachment;
    TavroWaveEditor waveEditor;
    juce::Slider speedKnob;
    juce::TextButton customButton;
    juce::TextButton saveButton;
    juce::TextButton loadButton;
    juce::ComboBox presetBox;
    juce::String status { "Pick a preset, turn SPEED, or drag the graph to draw." };
    juce::String shownTempoLine; // as the last tick read it: what the screen shows

    /** A control's value as the last tick saw it. The controls repaint themselves when their
        values change; the tick repaints a changed one once more, aligned with the window
        (repaintAligned), so that its pixels match a full repaint exactly. */
    struct WatchedControl
    {
        juce::Component* control;
        std::function<double()> read;
        double shown;
    };
    std::vector<WatchedControl> watchedControls;
    std::unique_ptr<SliderAttachment> speedAttachment;
    std::unique_ptr<ButtonAttachment> customAttachment;
    std::unique_ptr<juce::FileChooser> chooser;

    // Shows the controls' tooltips inside the window; without one they would never appear. It
    // exists only while the pointer is over the window: a tooltip window polls the pointer's
    // position about 18 times a second (its own timer and the desktop's mouse listener, each a
    // round trip to the display server), which is most of what an idle window costs besides
    // the tick.
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavroEditor)
};
