/*
 * Builds and runs the effect's window. The constructor makes every control from fixed tables and
 * texts. It binds the knobs, the rate box and two switches to parameters through attachments, and
 * wires the remaining controls to the processor's operations through callbacks. After that, a 30
 * Hz timer does all updating: it relights the shape buttons from the processor's driving curve,
 * lets the wave editor compare its own state, creates or drops the tooltip window, and repaints
 * the tempo line and each control whose value changed since the last tick, each through
 * repaintAligned. The status line changes only through setStatus, and preset files go through an
 * asynchronous dialog whose callback first checks that the window still exists.
 */
#include "editor/TavroEditor.h"

#include "Plugin.h"
#include "curves/FactoryPresets.h"
#include "editor/AlignedRepaint.h"
#include "editor/TavroLogo.h"

namespace
{
// Where the window's two changing texts are painted, with room for glyph edges that stray
// outside their boxes.
const juce::Rectangle<int> tempoLineBox { 165, 558, 330, 26 }, statusBox { 28, 602, 600, 24 };
// The light plate behind the logo; paint skips the plate and the logo when the clip misses this
// box.
const juce::Rectangle<int> logoPlate { 666, 16, 145, 70 };
// How far the two text boxes are grown before repainting; tempoLineBox becomes 163, 556, 334 by
// 30.
constexpr int textBleed = 2;

/** How a knob's value box writes its value. */
enum class ValueText
{
    percent, // 0 to 1 as 0% to 100%, and typed back the same way
    hertz,   // "1235 Hz"
    whole    // "120"
};

struct KnobSetup
{
    const char* parameterId;
    const char* caption;
    const char* title;
    const char* help;
    juce::Slider::SliderStyle style;
    ValueText valueText;
    // Mix and tempo leave this false and show no tooltip; their help still reaches screen readers
    // through describe.
    bool helpAsTooltip;
    // Fixed window coordinates read by resized; on the knob row each caption ends at 404 + 22 =
    // 426, two pixels above its knob at 428.
    juce::Rectangle<int> captionBounds, knobBounds;
};

/** The five depth knobs in a row, then the tempo as a slider beside HOST SYNC. */
constexpr auto rotary = juce::Slider::RotaryHorizontalVerticalDrag;
// Entry k configures knobs[k] and knobLabels[k], so this order is the editor's knob order, with
// the tempo slider last.
const std::array<KnobSetup, 6> knobSetups { {
    { "volume", "VOLUME", "Volume", "Pump depth. Zero keeps the original volume.", rotary, ValueText::percent, true, { 28, 404, 140, 22 }, { 28, 428, 140, 112 } },
    { "pan", "PAN", "Pan", "Stereo balance motion. Mono input remains mono.", rotary, ValueText::percent, true, { 184, 404, 140, 22 }, { 184, 428, 140, 112 } },
    { "filter", "FILTER", "Filter", "Sweep the low-pass down by up to seven octaves.", rotary, ValueText::percent, true, { 340, 404, 140, 22 }, { 340, 428, 140, 112 } },
    { "cutoff", "CUTOFF", "Cutoff", "Low-pass ceiling. 20 kHz with Filter at zero is transparent.", rotary, ValueText::hertz, true, { 496, 404, 140, 22 }, { 496, 428, 140, 112 } },
    { "mix", "MIX", "Mix", "Blend of the moving signal with the dry signal.", rotary, ValueText::percent, false, { 652, 404, 140, 22 }, { 652, 428, 140, 112 } },
    { "tempo", "BPM", "Tempo", "Tempo in beats per minute for running free, when HOST SYNC is off or the host gives none.", juce::Slider::LinearHorizontal, ValueText::whole, false, { 546, 560, 45, 20 }, { 597, 551, 215, 40 } },
} };

// Each of these texts is used twice, as the screen-reader description and as the visible tooltip,
// so one constant keeps the two equal.
constexpr const char* rateTooltip = "Shared cycle length; D = dotted, T = triplet.";
constexpr const char* speedTooltip = "Turn up for faster sidechain, down for slower. Multiplies the existing rate; double-click resets to 1x.";

/** What a screen reader tells about a control. JUCE's buttons, sliders and combo boxes give
    their tooltip as help and leave out the help text, so the explanation is the description too;
    a combo box announces its current item in place of its title, so its description names it. */
void describe (juce::Component& component, const juce::String& title, const juce::String& help)
{
    component.setTitle (title);
    component.setHelpText (help);
    // For the rate box the description becomes "Base rate. Shared cycle length; ..."; every other
    // control gets the help alone.
    component.setDescription (dynamic_cast<juce::ComboBox*> (&component) != nullptr ? title + ". " + help : help);
}

// Rounds to a whole percent: 0.456 shows as "46%".
juce::String percentText (double value) { return juce::String (juce::roundToInt (value * 100.0)) + "%"; }
// getDoubleValue reads the leading number and stops at the sign, so "46%" and "46" both give 0.46.
double percentValue (const juce::String& text) { return text.getDoubleValue() / 100.0; }
} // namespace

// Order matters here: each attachment comes after its control is set up and before our own value
// texts, the look is sent again once every child exists, and watchControls runs last so each
// watched value starts from what the attachments set.
TavroEditor::TavroEditor (TavroProcessor& p)
    : AudioProcessorEditor (p)
    , processorRef (p)
    , waveEditor (p)
{
    // The look is a member, so the destructor detaches it again before it is destroyed.
    setLookAndFeel (&look);
    logo = tavro::loadLogo();
    // Taken here so that the first tick repaints the tempo line only if the processor's values
    // have changed since.
    shownTempoLine = getTempoLine();

    for (int i = 0; i < (int) shapeButtons.size(); ++i)
    {
        auto& button = shapeButtons[(size_t) i];
        button.setButtonText (tavro::shapes[i]);
        describe (button, tavro::shapes[i] + " shape",
                  "Drive the movement with the built-in " + tavro::shapes[i] + " shape; switches CUSTOM off.");
        addAndMakeVisible (button);
        // Button i stands for shape index i, which shapeClicked hands to the processor.
        button.onClick = [this, i]
        { shapeClicked (i); };
    }
    // Lights the button of the shape the processor drives with before the window's first paint.
    updateShapeButtons();

    addAndMakeVisible (waveEditor);
    // Called by the wave editor when a left press inside its plot starts a drawing.
    waveEditor.onEdit = [this]
    { drawingStarted(); };

    customButton.setButtonText ("CUSTOM");
    customButton.setClickingTogglesState (true);
    describe (customButton, "Custom curve", "Switch between your drawn curve and the built-in shape.");
    addAndMakeVisible (customButton);
    customAttachment = std::make_unique<ButtonAttachment> (processorRef.apvts, tavro::ids::custom, customButton);

    // Item ids start at 1 because a combo box keeps id 0 for nothing selected; presetPicked
    // subtracts 1 to get the preset index.
    for (int i = 0; i < tavro::numFactoryPresets; ++i)
        presetBox.addItem (tavro::presetName (i), i + 1);
    presetBox.setTextWhenNothingSelected ("SIDECHAIN PRESETS");
    presetBox.setComponentID ("presets");
    describe (presetBox, "Factory presets", "Pick one of the 36 factory presets.");
    addAndMakeVisible (presetBox);
    presetBox.onChange = [this]
    { presetPicked(); };

    saveButton.setButtonText ("SAVE");
    loadButton.setButtonText ("LOAD");
    describe (saveButton, "Save preset", "Save every setting, the drawn curve included, as a personal preset file.");
    describe (loadButton, "Load preset", "Load a personal preset file.");
    addAndMakeVisible (saveButton);
    addAndMakeVisible (loadButton);
    saveButton.onClick = [this]
    { choosePreset (true); };
    loadButton.onClick = [this]
    { choosePreset (false); };

    speedKnob.setComponentID ("speed");
    speedKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    speedKnob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 120, 24);
    describe (speedKnob, "Speed", speedTooltip);
    addAndMakeVisible (speedKnob);
    speedAttachment = std::make_unique<SliderAttachment> (processorRef.apvts, tavro::ids::speed, speedKnob);
    // Two decimals and an x: 1.5 shows as "1.50x"; typed text goes through getDoubleValue, so
    // "1.5x" reads as 1.5.
    speedKnob.textFromValueFunction = [] (double value)
    { return juce::String (value, 2) + "x"; };
    speedKnob.valueFromTextFunction = [] (const juce::String& text)
    { return text.getDoubleValue(); };
    speedKnob.setDoubleClickReturnValue (true, 1.0);
    // Re-renders the value box with the function just set, replacing the text the attachment
    // showed.
    speedKnob.updateText();
    speedKnob.setTooltip (speedTooltip);

    // Items get ids from 1 in list order, which is how the attachment maps the parameter's choices
    // to the box.
    rateBox.addItemList (tavro::rates, 1);
    describe (rateBox, "Base rate", rateTooltip);
    addAndMakeVisible (rateBox);
    rateAttachment = std::make_unique<ComboBoxAttachment> (processorRef.apvts, tavro::ids::rate, rateBox);

    hostButton.setButtonText ("HOST SYNC");
    hostButton.setClickingTogglesState (true);
    describe (hostButton, "Host sync", "Lock the movement to the host's tempo and beat grid. Off, it runs free at the BPM below.");
    addAndMakeVisible (hostButton);
    hostAttachment = std::make_unique<ButtonAttachment> (processorRef.apvts, tavro::ids::host, hostButton);

    for (size_t k = 0; k < knobs.size(); ++k)
    {
        auto& knob = knobs[k];
        const auto& setup = knobSetups[k];

        knob.setSliderStyle (setup.style);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 100, 22);
        knob.setNumDecimalPlacesToDisplay (0);
        describe (knob, setup.title, setup.help);
        addAndMakeVisible (knob);
        // Each knob attaches to the parameter id named in its table entry.
        knobAttachments[k] = std::make_unique<SliderAttachment> (processorRef.apvts, setup.parameterId, knob);

        // An attachment installs the parameter's own texts, so ours come after it.
        switch (setup.valueText)
        {
            // Only the percent knobs also replace how typed text is read; hertz and whole keep the
            // reading the attachment installed.
            case ValueText::percent:
                knob.textFromValueFunction = percentText;
                knob.valueFromTextFunction = percentValue;
                break;
            case ValueText::hertz:
                knob.textFromValueFunction = [] (double value)
                { return juce::String (juce::roundToInt (value)) + " Hz"; };
                break;
            case ValueText::whole:
                knob.textFromValueFunction = [] (double value)
                { return juce::String (juce::roundToInt (value)); };
                break;
        }
        // Redraws the value box with the new text function.
        knob.updateText();

        if (setup.helpAsTooltip)
            knob.setTooltip (setup.help);

        auto& label = knobLabels[k];
        label.setText (setup.caption, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setFont (tavro::Fonts::caption());
        addAndMakeVisible (label);
    }

    rateBox.setTooltip (rateTooltip);

    // Sliders and combo boxes copy some colours into the parts they make for themselves (the
    // value box's outline and text) when they are created, before they join the window. Telling
    // every child about the look once more gives those parts the palette too.
    sendLookAndFeelChange();

    // Runs after every attachment has set its control, so no control starts out looking changed.
    watchControls();
    setSize (840, 700);
    // Starts the tick handled by timerCallback; the destructor stops it first.
    startTimerHz (30);
}

// Stops the tick before any member goes, then detaches the look so no child keeps using the look
// member being destroyed.
TavroEditor::~TavroEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

//==============================================================================
void TavroEditor::paint (juce::Graphics& g)
{
    using namespace tavro;
    // Each drawText below cuts its text with an ellipsis rather than spill past its box.
    constexpr auto ellipsis = true;

    g.fillAll (Palette::background);

    g.setColour (Palette::textMuted);
    g.setFont (Fonts::caption());
    g.drawText ("HALVORN  /  MOVEMENT FX", 28, 17, 430, 20, juce::Justification::left, ellipsis);

    g.setColour (Palette::textBright);
    g.setFont (Fonts::title());
    g.drawText ("TAVRO", 25, 40, 300, 55, juce::Justification::left, ellipsis);

    // The logo is scaled from a larger image on every paint: skipped when it is not being
    // repainted (the play line and the knobs repaint 30 times a second elsewhere).
    if (logo.isValid() && g.clipRegionIntersects (logoPlate))
    {
        g.setColour (Palette::logoPlate);
        g.fillRoundedRectangle (logoPlate.toFloat(), 8.0f);
        // The logo fits a box 10 pixels inside the plate's sides and 7 inside its top and bottom:
        // 666 + 10 = 676 and 145 - 20 = 125 wide, 16 + 7 = 23 and 70 - 14 = 56 high.
        g.drawImageWithin (logo, 676, 23, 125, 56, juce::RectanglePlacement::centred, false);
    }

    g.setColour (Palette::textBright);
    g.setFont (Fonts::speedCaption());
    g.drawText ("SPEED", 28, 153, 132, 22, juce::Justification::centred, ellipsis);

    g.setColour (Palette::textMuted);
    g.setFont (Fonts::small());
    g.drawText ("BASE RATE", 576, 108, 84, 25, juce::Justification::right, ellipsis);

    // Both lines are painted from the stored texts, which are exactly what timerCallback and
    // setStatus compare against.
    g.drawText (shownTempoLine, tempoLineBox, juce::Justification::left, ellipsis);
    g.drawText (status, statusBox, juce::Justification::left, ellipsis);

    g.setColour (Palette::rule);
    // Divider at y 638, between the status line and the footer.
    g.drawHorizontalLine (638, 28.0f, 812.0f);

    g.setColour (Palette::textMuted);
    g.drawText ("TAVRO 0.2.2  /  DRAW YOUR MOVEMENT", 28, 658, 430, 24, juce::Justification::left, ellipsis);
}

juce::String TavroEditor::getTempoLine() const
{
    // Reads the two values the processor publishes; locked at 120 it gives "HOST LOCKED  /  120.0
    // BPM", the tempo always written with one decimal.
    return juce::String (processorRef.uiHostLocked.load() ? "HOST LOCKED  /  " : "FREE RUN  /  ")
           + juce::String (processorRef.uiBpm.load(), 1) + " BPM";
}

// Fixed positions for the fixed window size; the knob row comes from knobSetups.
void TavroEditor::resized()
{
    presetBox.setBounds (28, 105, 362, 32);
    saveButton.setBounds (402, 105, 72, 32);
    loadButton.setBounds (482, 105, 72, 32);
    rateBox.setBounds (666, 105, 146, 32);
    speedKnob.setBounds (28, 176, 132, 150);
    waveEditor.setBounds (182, 150, 630, 180);

    for (int i = 0; i < (int) shapeButtons.size(); ++i)
        shapeButtons[(size_t) i].setBounds (28 + 112 * i, 346, 104, 34);

    customButton.setBounds (700, 346, 112, 34);

    for (size_t k = 0; k < knobs.size(); ++k)
    {
        knobLabels[k].setBounds (knobSetups[k].captionBounds);
        knobs[k].setBounds (knobSetups[k].knobBounds);
    }

    hostButton.setBounds (28, 558, 122, 28);
}

//==============================================================================
void TavroEditor::timerCallback()
{
    // Only what differs from the last paint is repainted: the graph and the tempo line are
    // compared here; the controls (the shape buttons below included) repaint themselves when
    // their values change, and once more from here, aligned with the window.
    updateShapeButtons();
    // The wave editor compares its own curve and play position and repaints only what moved.
    waveEditor.refresh();
    // Creates or drops the tooltip window as the pointer enters or leaves.
    updateTooltipWindow();

    // Repaints the tempo line only when its text differs from what is on screen.
    if (auto tempoLine = getTempoLine(); tempoLine != shownTempoLine)
    {
        shownTempoLine = std::move (tempoLine);
        tavro::repaintAligned (*this, tempoLineBox.expanded (textBleed));
    }

    // Each control whose value moved is repainted whole, aligned, after its own unaligned repaint
    // on the change.
    for (auto& watched : watchedControls)
        if (const auto value = watched.read(); value != watched.shown)
        {
            watched.shown = value;
            tavro::repaintAligned (*watched.control);
        }
}

void TavroEditor::updateTooltipWindow()
{
    // The pointer's component is what the window's own mouse events last reported: no polling.
    const auto pointerInside = isMouseOverOrDragging (true);
    // Nothing to do when the state already matches: a tooltip window exists exactly while the
    // pointer is inside.
    if (pointerInside == (tooltipWindow != nullptr))
        return;

    // Made with the editor as parent so tips show inside it after the delay; setting it back to
    // nullptr deletes it.
    tooltipWindow = pointerInside ? std::make_unique<juce::TooltipWindow> (this, tooltipDelayMs) : nullptr;
}

void TavroEditor::setStatus (const juce::String& text)
{
    // Equal text returns early, so repeating a message costs no repaint.
    if (text == status)
        return;

    status = text;
    tavro::repaintAligned (*this, statusBox.expanded (textBleed));
}

void TavroEditor::watchControls()
{
    // Keeps each control with a reader that turns its state into a double, and the value that
    // reader gives now.
    const auto watch = [this] (juce::Component& control, std::function<double()> read)
    {
        const auto value = read();
        watchedControls.push_back ({ &control, std::move (read), value });
    };

    // All seven sliders: the six table knobs in table order, then SPEED.
    for (auto* slider : { &knobs[0], &knobs[1], &knobs[2], &knobs[3], &knobs[4], &knobs[5], &speedKnob })
        watch (*slider, [slider]
               { return slider->getValue(); });

    // Buttons compare as 1 or 0 by toggle state, so lighting or unlighting one counts as a change.
    for (auto* button : { &shapeButtons[0], &shapeButtons[1], &shapeButtons[2], &shapeButtons[3], &shapeButtons[4],
                          &shapeButtons[5], &customButton, &hostButton })
        watch (*button, [button]
               { return button->getToggleState() ? 1.0 : 0.0; });

    // Combo boxes compare by selected id, which is 0 when nothing is selected.
    for (auto* box : { &rateBox, &presetBox })
        watch (*box, [box]
               { return (double) box->getSelectedId(); });
}

void TavroEditor::updateShapeButtons()
{
    // At most one button is lit: the one whose index equals the driving shape, and none while the
    // custom curve drives.
    const auto driving = processorRef.drivingCurve();

    for (int i = 0; i < (int) shapeButtons.size(); ++i)
        shapeButtons[(size_t) i].setToggleState (driving.shape == i && ! driving.custom, juce::dontSendNotification);
}

void TavroEditor::shapeClicked (int shapeIndex)
{
    processorRef.selectShape (shapeIndex);
    // Refreshes now rather than waiting up to one tick, about 33 ms, for the new shape to show.
    waveEditor.refresh();
}

void TavroEditor::drawingStarted()
{
    // Unlights every shape button at once; the next tick's updateShapeButtons sets them again from
    // the processor.
    for (auto& button : shapeButtons)
        button.setToggleState (false, juce::dontSendNotification);

    // Clears the box without firing onChange, so presetPicked applies nothing; a drawn curve is no
    // longer the picked preset.
    presetBox.setSelectedId (0, juce::dontSendNotification);
    setStatus ("Custom curve / saved with your session. Use SAVE for a personal preset.");
}

void TavroEditor::presetPicked()
{
    const auto id = presetBox.getSelectedId();

    // Id 0 means nothing selected; otherwise id 1 is preset 0.
    if (id <= 0)
        return;

    processorRef.applyPreset (id - 1);
    // The box's text is the picked preset's name.
    setStatus ("Factory: " + presetBox.getText());
    waveEditor.refresh();
}

//==============================================================================
void TavroEditor::choosePreset (bool save)
{
    // Both dialogs start in the same preset folder under the user's application data.
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                            .getChildFile ("Halvorn/TAVRO/Presets");

    // Kept in a member because launchAsync returns at once and the chooser must live until the
    // dialog closes; a new call replaces the previous chooser.
    chooser = std::make_unique<juce::FileChooser> (save ? "Save TAVRO preset" : "Load TAVRO preset",
                                                   folder.getChildFile ("My Sidechain.tavro"),
                                                   "*.tavro", true, false, nullptr);

    using Browser = juce::FileBrowserComponent;
    // Saving warns before overwriting an existing file; both modes pick files only.
    const auto dialogFlags = save ? Browser::saveMode | Browser::canSelectFiles | Browser::warnAboutOverwriting
                                  : Browser::openMode | Browser::canSelectFiles;

    // The SafePointer becomes null if the editor is deleted while the dialog is open, so the
    // callback then does nothing.
    chooser->launchAsync (dialogFlags, [safeThis = juce::Component::SafePointer<TavroEditor> (this), save] (const juce::FileChooser& fc)
                          {
                              if (safeThis != nullptr)
                                  safeThis->handlePresetChoice (save, fc.getResult()); });
}

void TavroEditor::handlePresetChoice (bool save, const juce::File& result)
{
    if (result == juce::File())
        return;

    auto file = result;
    bool ok = false;

    if (save)
    {
        // Forces the extension: "Bass" or "Bass.txt" is saved as "Bass.tavro".
        file = file.withFileExtension ("tavro");
        ok = processorRef.savePresetFile (file);
    }
    else
    {
        ok = processorRef.loadPresetFile (file);
    }

    // The status line shows the file's name on success and a generic failure otherwise.
    if (ok)
        setStatus ((save ? "Saved: " : "Loaded: ") + file.getFileName());
    else
        setStatus (juce::String ("Preset could not be ") + (save ? "saved" : "loaded"));

    // Only a successful load clears the preset box and redraws the graph, since loaded settings
    // need not match any factory preset; saving changes no setting.
    if (ok && ! save)
    {
        presetBox.setSelectedId (0, juce::dontSendNotification);
        waveEditor.refresh();
    }
}
