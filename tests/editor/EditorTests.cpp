/*
 * Checks the editor without a window. It covers the editor's fixed 840 by 700 layout and captions,
 * and the texts, items, styles and tooltips of its controls. It also covers how value boxes format
 * and parse their units, and how double-clicks restore defaults. Further tests check that the
 * shape buttons, custom switch, rate box and host switch follow and set their parameters. The rest
 * cover factory presets and the status line, drawing in the graph, the tempo line, and a new
 * editor showing the processor's state. Each test gets a fresh processor and editor from
 * EditorFixture. tick runs the editor's timer by hand, which some button states only follow after.
 * Controls are found by accessible title, captions by their text.
 */
#include "EditorTestSupport.h"

using namespace tavro::test;

namespace
{
// A title, or a caption's text, with the exact bounds it must have in editor coordinates.
struct Placement
{
    const char* title;
    juce::Rectangle<int> bounds;
};

// The window's fixed layout, written out by hand.
const Placement layoutTable[] {
    { "Factory presets", { 28, 105, 362, 32 } },
    { "Save preset", { 402, 105, 72, 32 } },
    { "Load preset", { 482, 105, 72, 32 } },
    { "Base rate", { 666, 105, 146, 32 } },
    { "Speed", { 28, 176, 132, 150 } },
    { "Wave editor", { 182, 150, 630, 180 } },
    { "PUMP shape", { 28, 346, 104, 34 } },
    { "SINE shape", { 140, 346, 104, 34 } },
    { "SQUARE shape", { 252, 346, 104, 34 } },
    { "GATE shape", { 364, 346, 104, 34 } },
    { "TRANCE shape", { 476, 346, 104, 34 } },
    { "S&H shape", { 588, 346, 104, 34 } },
    { "Custom curve", { 700, 346, 112, 34 } },
    { "Volume", { 28, 428, 140, 112 } },
    { "Pan", { 184, 428, 140, 112 } },
    { "Filter", { 340, 428, 140, 112 } },
    { "Cutoff", { 496, 428, 140, 112 } },
    { "Mix", { 652, 428, 140, 112 } },
    { "Host sync", { 28, 558, 122, 28 } },
    { "Tempo", { 597, 551, 215, 40 } },
};

// Captions are found by their text, and each must be centred, 11-point bold and not editable.
const Placement captionTable[] {
    { "VOLUME", { 28, 404, 140, 22 } },
    { "PAN", { 184, 404, 140, 22 } },
    { "FILTER", { 340, 404, 140, 22 } },
    { "CUTOFF", { 496, 404, 140, 22 } },
    { "MIX", { 652, 404, 140, 22 } },
    { "BPM", { 546, 560, 45, 20 } },
};

// An empty subclass that gives these tests their own fixture name.
struct EditorWindow : EditorFixture
{
};

// The order matches the shape parameter's values 0 to 5, so tests index this array with the shape
// number.
const char* const shapeTitles[] { "PUMP shape", "SINE shape", "SQUARE shape", "GATE shape", "TRANCE shape", "S&H shape" };
} // namespace

TEST_F (EditorWindow, EveryControlSitsAtItsFixedPlaceInAnUnresizableWindow)
{
    EXPECT_EQ (editor->getWidth(), 840);
    EXPECT_EQ (editor->getHeight(), 700);
    // The window must not be resizable, or the fixed bounds in the table would not hold.
    EXPECT_FALSE (editor->isResizable());

    for (const auto& p : layoutTable)
    {
        auto* component = findByTitle (*editor, p.title);
        // ASSERT stops this test before the dereference when a control is missing.
        ASSERT_NE (component, nullptr) << p.title;
        EXPECT_EQ (component->getBounds(), p.bounds) << p.title;
        EXPECT_TRUE (component->isVisible()) << p.title;
    }

    for (const auto& p : captionTable)
    {
        auto* label = findLabel (*editor, p.title);
        ASSERT_NE (label, nullptr) << p.title;
        EXPECT_EQ (label->getBounds(), p.bounds) << p.title;
        EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centred)) << p.title;
        EXPECT_EQ (label->getFont(), juce::Font (11.0f, juce::Font::bold)) << p.title;
        EXPECT_FALSE (label->isEditable()) << p.title;
    }
}

TEST_F (EditorWindow, ValueBoxesTakeThePaletteWithoutAnOutline)
{
    for (const auto* title : { "Speed", "Volume", "Pan", "Filter", "Cutoff", "Mix", "Tempo" })
    {
        auto* box = valueBox (control<juce::Slider> (title));
        ASSERT_NE (box, nullptr) << title;
        // An alpha of 0 means no outline is drawn around the box.
        EXPECT_EQ (box->findColour (juce::Label::outlineColourId).getAlpha(), 0) << title;
        // All seven boxes must share this one text colour, compared as a single ARGB value.
        EXPECT_EQ (box->findColour (juce::Label::textColourId).getARGB(), 0xFFEDF5EEu) << title;
    }
}

TEST_F (EditorWindow, ControlsCarryTheirTextsItemsAndTooltips)
{
    for (int i = 0; i < 6; ++i)
    {
        auto& button = control<juce::TextButton> (shapeTitles[i]);
        EXPECT_EQ (button.getButtonText(), juce::StringArray ({ "PUMP", "SINE", "SQUARE", "GATE", "TRANCE", "S&H" })[i]);
        // Shape buttons neither toggle themselves nor share a radio group, so their lit state
        // comes only from the parameters.
        EXPECT_FALSE (button.getClickingTogglesState());
        EXPECT_EQ (button.getRadioGroupId(), 0);
    }

    EXPECT_EQ (control<juce::TextButton> ("Custom curve").getButtonText(), "CUSTOM");
    // Custom and Host sync, by contrast, flip their own state on a click.
    EXPECT_TRUE (control<juce::TextButton> ("Custom curve").getClickingTogglesState());
    EXPECT_EQ (control<juce::TextButton> ("Host sync").getButtonText(), "HOST SYNC");
    EXPECT_TRUE (control<juce::TextButton> ("Host sync").getClickingTogglesState());
    EXPECT_EQ (control<juce::TextButton> ("Save preset").getButtonText(), "SAVE");
    EXPECT_EQ (control<juce::TextButton> ("Load preset").getButtonText(), "LOAD");

    auto& rates = control<juce::ComboBox> ("Base rate");
    // Asserted so that the loop reads only items that exist. IDs run from index + 1 because
    // ComboBox ID 0 means nothing is selected.
    ASSERT_EQ (rates.getNumItems(), 8);
    const juce::StringArray rateTexts { "1 bar", "1/2", "1/4", "1/8", "1/16", "1/32", "1/8 D", "1/8 T" };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (rates.getItemText (i), rateTexts[i]);
        EXPECT_EQ (rates.getItemId (i), i + 1);
    }
    EXPECT_EQ (rates.getText(), "1/4") << "the rate's default";

    auto& presets = presetBox();
    // 36 presets with IDs 1 to 36, where item 1 (ID 2) is "Deep Duck". At first nothing is
    // selected, so the box shows the placeholder text.
    ASSERT_EQ (presets.getNumItems(), 36);
    EXPECT_EQ (presets.getItemText (1), "Deep Duck");
    EXPECT_EQ (presets.getItemId (35), 36);
    EXPECT_EQ (presets.getSelectedId(), 0);
    EXPECT_EQ (presets.getTextWhenNothingSelected(), "SIDECHAIN PRESETS");

    // The Speed knob's component ID is the same as its parameter ID.
    EXPECT_EQ (control<juce::Slider> ("Speed").getComponentID(), "speed");
    EXPECT_EQ (control<juce::Slider> ("Speed").getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (control<juce::Slider> ("Tempo").getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (control<juce::Slider> ("Mix").getTextBoxWidth(), 100);
    EXPECT_EQ (control<juce::Slider> ("Speed").getTextBoxHeight(), 24);

    const std::pair<const char*, const char*> tooltips[] {
        { "Base rate", "Shared cycle length; D = dotted, T = triplet." },
        { "Speed", "Turn up for faster sidechain, down for slower. Multiplies the existing rate; double-click resets to 1x." },
        { "Volume", "Pump depth. Zero keeps the original volume." },
        { "Pan", "Stereo balance motion. Mono input remains mono." },
        { "Filter", "Sweep the low-pass down by up to seven octaves." },
        { "Cutoff", "Low-pass ceiling. 20 kHz with Filter at zero is transparent." },
        { "Mix", "" },
        { "Tempo", "" },
    };
    // Mix and Tempo must carry an empty tooltip, not merely a missing one.
    for (const auto& [title, tip] : tooltips)
        EXPECT_EQ (control<juce::SettableTooltipClient> (title).getTooltip(), tip) << title;
}

//==============================================================================
namespace
{
struct ValueTextCase
{
    const char* title;
    const char* parameterId;
    float value;
    const char* shown;
};

// Speed shows two decimals and an x, and the 0-to-1 parameters show whole percentages. Cutoff
// shows whole Hz (1234.6 gives 1235), and Tempo shows a whole number.
const ValueTextCase valueTexts[] {
    { "Speed", "speed", 1.0f, "1.00x" },
    { "Speed", "speed", 4.0f, "4.00x" },
    { "Speed", "speed", 0.25f, "0.25x" },
    { "Volume", "volume", 0.85f, "85%" },
    { "Volume", "volume", 1.0f, "100%" },
    { "Pan", "pan", 0.0f, "0%" },
    { "Filter", "filter", 0.333f, "33%" },
    { "Mix", "mix", 0.5f, "50%" },
    { "Cutoff", "cutoff", 20000.0f, "20000 Hz" },
    { "Cutoff", "cutoff", 40.0f, "40 Hz" },
    { "Cutoff", "cutoff", 1234.6f, "1235 Hz" },
    { "Tempo", "tempo", 120.0f, "120" },
    { "Tempo", "tempo", 128.5f, "128" }, // an exact half goes to the even neighbour
    { "Tempo", "tempo", 127.5f, "128" },
};
} // namespace

TEST_F (EditorWindow, ValueBoxesShowTheirUnits)
{
    // The defaults first, before anything has moved.
    EXPECT_EQ (valueBox (control<juce::Slider> ("Volume"))->getText(), "85%");
    EXPECT_EQ (valueBox (control<juce::Slider> ("Speed"))->getText(), "1.00x");
    EXPECT_EQ (valueBox (control<juce::Slider> ("Cutoff"))->getText(), "20000 Hz");
    EXPECT_EQ (valueBox (control<juce::Slider> ("Tempo"))->getText(), "120");

    for (const auto& c : valueTexts)
    {
        // No tick runs before the read, so each box must follow its parameter at once.
        setPlain (processor, c.parameterId, c.value);
        auto* box = valueBox (control<juce::Slider> (c.title));
        ASSERT_NE (box, nullptr) << c.title;
        EXPECT_EQ (box->getText(), c.shown) << c.title << " at " << c.value;
    }
}

namespace
{
struct TypedCase
{
    const char* title;
    const char* parameterId;
    const char* typed;
    float expected;
    const char* shownAfter;
};

// Each case shows how typed text is parsed, limited to the range and shown again. On Pan, "250" is
// 250% and becomes 1.0, shown as 100%. A "%" or "x" suffix is accepted. On Speed, "fast" reads as
// 0 and is raised to the minimum, 0.25.
const TypedCase typedTexts[] {
    { "Volume", "volume", "40", 0.4f, "40%" },
    { "Volume", "volume", "72%", 0.72f, "72%" },
    { "Mix", "mix", "loud", 0.0f, "0%" }, // no leading number reads as 0
    { "Pan", "pan", "250", 1.0f, "100%" },
    { "Speed", "speed", "1.5x", 1.5f, "1.50x" },
    { "Speed", "speed", "2", 2.0f, "2.00x" },
    { "Speed", "speed", "fast", 0.25f, "0.25x" }, // 0, limited to the range
    { "Cutoff", "cutoff", "1000", 1000.0f, "1000 Hz" },
    { "Tempo", "tempo", "128.5", 128.5f, "128" },
};
} // namespace

TEST_F (EditorWindow, TypedTextSetsTheParameter)
{
    for (const auto& c : typedTexts)
    {
        auto* box = valueBox (control<juce::Slider> (c.title));
        ASSERT_NE (box, nullptr) << c.title;
        ASSERT_TRUE (box->isEditable()) << c.title;

        // Sent synchronously, so parsing and the parameter update are finished before the checks.
        box->setText (c.typed, juce::sendNotificationSync);

        EXPECT_NEAR (plain (processor, c.parameterId), c.expected, 1.0e-4f) << c.title << " typed " << c.typed;
        EXPECT_EQ (box->getText(), c.shownAfter) << c.title << " typed " << c.typed;
    }
}

TEST_F (EditorWindow, DoubleClickReturnsEveryKnobToItsDefault)
{
    // Each entry is a title, the parameter ID, a value away from the default, and the default.
    const std::tuple<const char*, const char*, float, float> knobs[] {
        { "Volume", "volume", 0.2f, 0.85f },
        { "Pan", "pan", 0.7f, 0.0f },
        { "Filter", "filter", 0.7f, 0.0f },
        { "Cutoff", "cutoff", 500.0f, 20000.0f },
        { "Mix", "mix", 0.3f, 1.0f },
        { "Tempo", "tempo", 90.0f, 120.0f },
        { "Speed", "speed", 3.0f, 1.0f },
    };

    for (const auto& [title, id, moved, expectedDefault] : knobs)
    {
        setPlain (processor, id, moved);
        // Confirms the move took, so the default seen later cannot come from never having left it.
        ASSERT_NEAR (plain (processor, id), moved, 1.0e-3f) << title;

        auto& knob = control<juce::Slider> (title);
        // A double-click with the left button at the knob's centre.
        knob.mouseDoubleClick (mouseAt (knob, knob.getLocalBounds().getCentre().toFloat(), leftButton, 2));

        EXPECT_FLOAT_EQ (plain (processor, id), expectedDefault) << title;
    }
    // The value box shows the restored default as well.
    EXPECT_EQ (valueBox (control<juce::Slider> ("Speed"))->getText(), "1.00x");
}

//==============================================================================
TEST_F (EditorWindow, ExactlyOneShapeButtonIsLitWhileABuiltInShapeDrives)
{
    // shape, custom, the one lit button (-1 for none)
    const std::tuple<float, float, int> cases[] {
        { 0.0f, 0.0f, 0 },
        { 3.0f, 0.0f, 3 },
        { 5.0f, 0.0f, 5 },
        { 3.0f, 1.0f, -1 },
        { 0.0f, 1.0f, -1 },
    };

    for (const auto& [shape, custom, lit] : cases)
    {
        setPlain (processor, "shape", shape);
        setPlain (processor, "custom", custom);
        // The buttons pick up the new parameters only when the timer runs.
        tick();

        // A lit value of -1 matches no index, so all six buttons must be off while the custom
        // curve drives.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (control<juce::Button> (shapeTitles[i]).getToggleState(), i == lit)
                << shapeTitles[i] << " with shape " << shape << ", custom " << custom;
    }
}

TEST_F (EditorWindow, TheLitButtonAtOpeningFollowsTheProcessor)
{
    setPlain (processor, "shape", 4.0f);
    // The lit button has to come from the constructor, because no tick runs after it.
    editor = std::make_unique<TavroEditor> (processor);

    EXPECT_TRUE (control<juce::Button> ("TRANCE shape").getToggleState());
    EXPECT_FALSE (control<juce::Button> ("PUMP shape").getToggleState());
}

TEST_F (EditorWindow, ClickingAShapeLeavesTheCustomCurveAndKeepsItsPoints)
{
    // All 33 points set to 0.3, so the test can show that leaving the curve keeps them.
    setAllPoints (processor, 0.3f);
    setPlain (processor, "custom", 1.0f);
    tick();

    click (control ("SINE shape"));

    EXPECT_EQ (plain (processor, "shape"), 1.0f);
    EXPECT_EQ (plain (processor, "custom"), 0.0f);
    for (const auto value : points (processor))
        EXPECT_FLOAT_EQ (value, 0.3f);

    // Without this tick the Custom curve switch would not yet have followed its parameter.
    tick();
    EXPECT_TRUE (control<juce::Button> ("SINE shape").getToggleState());
    EXPECT_FALSE (control<juce::Button> ("Custom curve").getToggleState()) << "the switch follows its parameter";
}

TEST_F (EditorWindow, SwitchesAndTheRateBoxFollowAndSetTheirParameters)
{
    click (control ("Custom curve"));
    EXPECT_EQ (plain (processor, "custom"), 1.0f);

    click (control ("Host sync"));
    // A click turns host sync off, so its parameter goes to 0.
    EXPECT_EQ (plain (processor, "host"), 0.0f) << "host sync starts on";

    // ID 7 is the seventh item, "1/8 D", and the parameter stores the item's index, 7 - 1 = 6.
    control<juce::ComboBox> ("Base rate").setSelectedId (7, juce::sendNotificationSync);
    EXPECT_EQ (plain (processor, "rate"), 6.0f) << "1/8 D";

    // The other direction: a rate of 0 must show the first item.
    setPlain (processor, "rate", 0.0f);
    EXPECT_EQ (control<juce::ComboBox> ("Base rate").getText(), "1 bar");
    setPlain (processor, "host", 1.0f);
    EXPECT_TRUE (control<juce::Button> ("Host sync").getToggleState());
}

//==============================================================================
TEST_F (EditorWindow, PickingAFactoryPresetAppliesItAndSaysSo)
{
    EXPECT_EQ (editor->getStatus(), "Pick a preset, turn SPEED, or drag the graph to draw.");

    // Volume is moved first, so the preset's own volume can be seen to replace it.
    setPlain (processor, "volume", 0.1f);
    // ID 2 is the second item, "Deep Duck".
    presetBox().setSelectedId (2, juce::sendNotificationSync);

    EXPECT_EQ (editor->getStatus(), "Factory: Deep Duck");
    EXPECT_EQ (presetBox().getText(), "Deep Duck");
    EXPECT_NE (plain (processor, "volume"), 0.1f) << "the preset set the volume";

    // Clearing the box applies nothing and leaves the status line as it was.
    setPlain (processor, "volume", 0.1f);
    // ID 0 clears the selection.
    presetBox().setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ (editor->getStatus(), "Factory: Deep Duck");
    EXPECT_FLOAT_EQ (plain (processor, "volume"), 0.1f);
}

TEST_F (EditorWindow, DrawingClearsShapeButtonsAndPresetBoxOnceAtThePress)
{
    // Preset ID 5 is selected and custom is off, so a built-in shape button is lit before the
    // press.
    presetBox().setSelectedId (5, juce::sendNotificationSync);
    setPlain (processor, "custom", 0.0f);
    tick();

    auto& graph = waveEditor();
    graph.mouseDown (mouseAt (graph, { 100.0f, 100.0f }));

    for (const auto* title : shapeTitles)
        EXPECT_FALSE (control<juce::Button> (title).getToggleState()) << title;
    EXPECT_EQ (presetBox().getSelectedId(), 0);
    // The press alone clears the buttons and the box and sets the drawing status.
    EXPECT_EQ (editor->getStatus(), "Custom curve / saved with your session. Use SAVE for a personal preset.");

    // What the press cleared is not cleared again by the drag that follows.
    presetBox().setSelectedId (3, juce::dontSendNotification);
    // A path that does not exist makes the load fail, which sets the status checked below.
    editor->handlePresetChoice (false, juce::File ("/nonexistent/tavro/preset.tavro"));
    graph.mouseDrag (mouseAt (graph, { 200.0f, 60.0f }));
    EXPECT_EQ (presetBox().getSelectedId(), 3);
    EXPECT_EQ (editor->getStatus(), "Preset could not be loaded");
    // Releasing ends the drawing gesture begun by the press.
    graph.mouseUp (mouseAt (graph, { 200.0f, 60.0f }, juce::ModifierKeys()));
}

TEST_F (EditorWindow, TheTempoLineShowsWhatTheAudioPublished)
{
    // Before any audio runs, the line shows the processor's free-running default of 120.
    EXPECT_EQ (editor->getTempoLine(), "FREE RUN  /  120.0 BPM") << "before any audio";

    processor.uiHostLocked = true;
    processor.uiBpm = 128.0f;
    // The line reads the published values directly, without a tick.
    EXPECT_EQ (editor->getTempoLine(), "HOST LOCKED  /  128.0 BPM");

    processor.uiHostLocked = false;
    processor.uiBpm = 93.26f;
    // One decimal place: 93.26 is shown as 93.3.
    EXPECT_EQ (editor->getTempoLine(), "FREE RUN  /  93.3 BPM");
}

TEST_F (EditorWindow, ANewWindowShowsTheSameStateWithAFreshStatus)
{
    // The old editor picks preset 4, but the new one must not restore it. The selection and status
    // belong to the editor, while the parameters belong to the processor.
    presetBox().setSelectedId (4, juce::sendNotificationSync);
    setPlain (processor, "volume", 0.4f);
    setPlain (processor, "custom", 1.0f);

    editor = std::make_unique<TavroEditor> (processor);

    EXPECT_EQ (valueBox (control<juce::Slider> ("Volume"))->getText(), "40%");
    EXPECT_TRUE (control<juce::Button> ("Custom curve").getToggleState());
    EXPECT_EQ (presetBox().getSelectedId(), 0);
    EXPECT_EQ (editor->getStatus(), "Pick a preset, turn SPEED, or drag the graph to draw.");
}
