#pragma once

#include "Plugin.h"
#include "editor/TavroEditor.h"
#include "support/Processor.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

/** What the editor tests share: synthetic mouse events, finding controls by their accessible
    titles, plain parameter access through JUCE alone, and a count of the change gestures that a
    host would see. */
namespace tavro::test
{
inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

/** A mouse event at a position in the component's own coordinates, as JUCE would deliver it. */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys mods = leftButton, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, position, now, clicks, false };
}

} // namespace tavro::test

namespace juce
{
// JUCE's own step of its message loop (juce_events); the tests are no application with a loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tavro::test
{
/** Delivers the messages waiting on the message thread, such as an asynchronous button click. */
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** A click as the user makes it: press and release over the component. */
inline void click (juce::Component& component)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    component.mouseDown (mouseAt (component, centre));
    component.mouseUp (mouseAt (component, centre, juce::ModifierKeys()));
}

/** The direct child of parent whose accessible title is title, as a T; null if there is none. */
template <typename T = juce::Component>
T* findByTitle (juce::Component& parent, const juce::String& title)
{
    for (auto* child : parent.getChildren())
        if (child->getTitle() == title)
            return dynamic_cast<T*> (child);

    return nullptr;
}

/** As findByTitle, for a control that must be there. */
template <typename T = juce::Component>
T& requireByTitle (juce::Component& parent, const juce::String& title)
{
    auto* found = findByTitle<T> (parent, title);
    if (found == nullptr)
        throw std::runtime_error ("no control titled " + title.toStdString());
    return *found;
}

/** The direct child of parent that is a label with this text. */
inline juce::Label* findLabel (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == text)
            return label;

    return nullptr;
}

/** The value box of a slider: the editable label that shows the value under the knob. */
inline juce::Label* valueBox (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

using test_support::plain;
using test_support::pointId;
using test_support::setPlain;

inline std::array<float, 33> points (TavroProcessor& processor)
{
    std::array<float, 33> values {};
    for (int i = 0; i < 33; ++i)
        values[(size_t) i] = plain (processor, pointId (i));
    return values;
}

inline void setAllPoints (TavroProcessor& processor, float value)
{
    for (int i = 0; i < 33; ++i)
        setPlain (processor, pointId (i), value);
}

/** Counts the change gestures that the processor reports to its host, per parameter index. */
class GestureCounter : private juce::AudioProcessorListener
{
public:
    explicit GestureCounter (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~GestureCounter() override { processor.removeListener (this); }

    int begins (int index) const { return lookUp (beginCounts, index); }
    int ends (int index) const { return lookUp (endCounts, index); }

    int totalBegins() const { return total (beginCounts); }
    int totalEnds() const { return total (endCounts); }

private:
    static int lookUp (const std::map<int, int>& counts, int index)
    {
        const auto found = counts.find (index);
        return found == counts.end() ? 0 : found->second;
    }

    static int total (const std::map<int, int>& counts)
    {
        int sum = 0;
        for (const auto& entry : counts)
            sum += entry.second;
        return sum;
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++beginCounts[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++endCounts[index]; }

    juce::AudioProcessor& processor;
    std::map<int, int> beginCounts, endCounts;
};

/** Index of curve point 0 in the host's parameter list: after the 11 main parameters. */
inline constexpr int firstPointParameterIndex = 11;

/** A processor with its editor, as a host holds them. */
struct EditorFixture : ::testing::Test
{
    TavroProcessor processor;
    std::unique_ptr<TavroEditor> editor { static_cast<TavroEditor*> (processor.createEditor()) };

    void tick() { static_cast<juce::Timer&> (*editor).timerCallback(); }

    template <typename T = juce::Component>
    T& control (const juce::String& title)
    {
        return requireByTitle<T> (*editor, title);
    }

    TavroWaveEditor& waveEditor() { return *dynamic_cast<TavroWaveEditor*> (editor->findChildWithID ("waveEditor")); }
    juce::ComboBox& presetBox() { return *dynamic_cast<juce::ComboBox*> (editor->findChildWithID ("presets")); }
};

/** Whether an X display can be reached. Tests that put a window on screen need one; CTest runs
    them on a private virtual display (tests/editor/run-on-private-display.sh). */
inline bool displayAvailable()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}
} // namespace tavro::test

/** Skips a test that needs a display when there is none, unless the run demands one. */
#define TAVRO_REQUIRE_DISPLAY()                                                                                \
    do                                                                                                         \
    {                                                                                                          \
        if (! tavro::test::displayAvailable())                                                                 \
        {                                                                                                      \
            if (juce::SystemStats::getEnvironmentVariable ("TAVRO_REQUIRE_DISPLAY", {}) == "1")                \
                FAIL() << "no X display, although this run requires one";                                      \
            GTEST_SKIP() << "needs an X display; CTest runs it on a private one as editor.on_private_display"; \
        }                                                                                                      \
    } while (false)

namespace tavro::test
{
/** The editor in a real window, for what exists only on screen: JUCE gives components
    accessibility handlers only inside a window, and file dialogs are windows of their own. */
struct OnScreenFixture : ::testing::Test
{
    void SetUp() override
    {
        TAVRO_REQUIRE_DISPLAY();
        editor.reset (processor.createEditor());
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
    }

    juce::AccessibilityHandler& handlerOf (const juce::String& title)
    {
        auto* component = findByTitle (*editor, title);
        if (component == nullptr || component->getAccessibilityHandler() == nullptr)
            throw std::runtime_error ("no accessible control titled " + title.toStdString());
        return *component->getAccessibilityHandler();
    }

    TavroProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace tavro::test
