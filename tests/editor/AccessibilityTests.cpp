/*
 * Puts the editor in a real window and checks what a screen reader gets from it. Every visible
 * control in the table must report its title, role and a description, and must not be ignored.
 * Switches must report whether they are on, controls with tooltips must offer them as help, and
 * knobs must read their values with units. A screen-reader press on a shape button must change the
 * processor's parameters. OnScreenFixture is needed because JUCE gives components accessibility
 * handlers only inside a window.
 */
#include "EditorTestSupport.h"

using namespace tavro::test;

namespace
{
// An empty subclass that gives these tests their own fixture name.
struct EditorOnScreen : OnScreenFixture
{
};

struct AccessibleControl
{
    const char* title;
    juce::AccessibilityRole role;
};

// One entry per visible non-label child of the editor. The first test compares the count, so a new
// control needs a row here. The graph has no more specific role than unspecified.
const AccessibleControl accessibleControls[] {
    { "Factory presets", juce::AccessibilityRole::comboBox },
    { "Save preset", juce::AccessibilityRole::button },
    { "Load preset", juce::AccessibilityRole::button },
    { "Base rate", juce::AccessibilityRole::comboBox },
    { "Speed", juce::AccessibilityRole::slider },
    { "Wave editor", juce::AccessibilityRole::unspecified },
    { "PUMP shape", juce::AccessibilityRole::button },
    { "SINE shape", juce::AccessibilityRole::button },
    { "SQUARE shape", juce::AccessibilityRole::button },
    { "GATE shape", juce::AccessibilityRole::button },
    { "TRANCE shape", juce::AccessibilityRole::button },
    { "S&H shape", juce::AccessibilityRole::button },
    { "Custom curve", juce::AccessibilityRole::button },
    { "Volume", juce::AccessibilityRole::slider },
    { "Pan", juce::AccessibilityRole::slider },
    { "Filter", juce::AccessibilityRole::slider },
    { "Cutoff", juce::AccessibilityRole::slider },
    { "Mix", juce::AccessibilityRole::slider },
    { "Host sync", juce::AccessibilityRole::button },
    { "Tempo", juce::AccessibilityRole::slider },
};
} // namespace

TEST_F (EditorOnScreen, EveryControlAnnouncesItsTitleRoleAndHelp)
{
    int accessibleChildren = 0;
    for (auto* child : editor->getChildren())
        if (child->isVisible() && child->getAccessibilityHandler() != nullptr && dynamic_cast<juce::Label*> (child) == nullptr)
            ++accessibleChildren;
    EXPECT_EQ (accessibleChildren, (int) std::size (accessibleControls)) << "every visible control is in the table";

    for (const auto& c : accessibleControls)
    {
        // handlerOf throws if no child has this title or the child has no handler, which fails the
        // test.
        auto& handler = handlerOf (c.title);
        EXPECT_EQ (handler.getRole(), c.role) << c.title;
        EXPECT_FALSE (handler.isIgnored()) << c.title;
        EXPECT_TRUE (handler.getDescription().isNotEmpty()) << c.title;

        if (c.role == juce::AccessibilityRole::comboBox)
        {
            // JUCE announces a combo box by its current item; the description names the box.
            EXPECT_EQ (handler.getTitle(), findByTitle<juce::ComboBox> (*editor, c.title)->getText()) << c.title;
            // For "Base rate", for example, the description must begin with "Base rate. ".
            EXPECT_TRUE (handler.getDescription().startsWith (juce::String (c.title) + ". ")) << c.title;
        }
        else
        {
            EXPECT_EQ (handler.getTitle(), c.title);
        }
    }
}

TEST_F (EditorOnScreen, SwitchesAnnounceWhetherTheyAreOn)
{
    // The switch must be checkable and start off.
    EXPECT_TRUE (handlerOf ("Custom curve").getCurrentState().isCheckable());
    EXPECT_FALSE (handlerOf ("Custom curve").getCurrentState().isChecked());
    EXPECT_TRUE (handlerOf ("Host sync").getCurrentState().isChecked()) << "host sync starts on";

    setPlain (processor, "custom", 1.0f);
    // No tick runs here, so the handler's checked state has to follow the parameter directly.
    EXPECT_TRUE (handlerOf ("Custom curve").getCurrentState().isChecked());
}

TEST_F (EditorOnScreen, ControlsWithATooltipOfferItAsHelp)
{
    for (const auto* title : { "Base rate", "Speed", "Volume", "Pan", "Filter", "Cutoff" })
        EXPECT_EQ (handlerOf (title).getHelp(), findByTitle<juce::SettableTooltipClient> (*editor, title)->getTooltip()) << title;
}

TEST_F (EditorOnScreen, TheGraphAnnouncesItselfAsTheCurveEditor)
{
    auto& handler = handlerOf ("Wave editor");

    EXPECT_EQ (handler.getDescription(), "Drag across the graph to edit the selected shape. Custom recalls your last edited curve.");
    EXPECT_TRUE (handler.getHelp().startsWith ("Curve editor"));
}

TEST_F (EditorOnScreen, KnobsReadTheirValuesInTheirUnits)
{
    // Each pair is a control's title and the text its value interface must read at the processor's
    // defaults.
    const std::pair<const char*, const char*> values[] {
        { "Volume", "85%" },
        { "Speed", "1.00x" },
        { "Cutoff", "20000 Hz" },
        { "Tempo", "120" },
    };

    for (const auto& [title, text] : values)
    {
        auto* value = handlerOf (title).getValueInterface();
        // A control without a value interface fails here instead of crashing on the dereference
        // below.
        ASSERT_NE (value, nullptr) << title;
        EXPECT_EQ (value->getCurrentValueAsString(), text) << title;
    }
}

TEST_F (EditorOnScreen, AScreenReaderPressSelectsAShape)
{
    // Custom is switched on first, so the test also shows that a shape press turns it off.
    setPlain (processor, "custom", 1.0f);

    EXPECT_TRUE (handlerOf ("TRANCE shape").getActions().invoke (juce::AccessibilityActionType::press));
    dispatchPendingMessages(); // a button delivers its click through the message queue

    // TRANCE is shape value 4 in the order PUMP 0, SINE 1, SQUARE 2, GATE 3, TRANCE 4, S&H 5.
    EXPECT_EQ (plain (processor, "shape"), 4.0f);
    EXPECT_EQ (plain (processor, "custom"), 0.0f);
}
