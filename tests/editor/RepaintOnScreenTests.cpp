#include "EditorTestSupport.h"
#include "WindowGrab.h"
#include "support/FakePlayHead.h"

#include <set>
#include <thread>

using namespace tavro::test;

namespace
{
constexpr int blockSize = 512;

/** Where the tests leave pictures of a mismatch: build/screenshots, beside the other editor
    pictures. */
void save (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                          .getParentDirectory()
                          .getSiblingFile ("screenshots")
                          .getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

/** The window as a host shows it at a content scale: the editor inside a plain component on the
    desktop, scaled by its own transform, the way JUCE's plug-in wrappers apply a host's scale.
    The audio runs on the test's thread, block by block, so every step is repeatable. */
struct EditorOnScreenRepaint : ::testing::TestWithParam<float>
{
    void SetUp() override
    {
        TAVRO_REQUIRE_DISPLAY();

        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000.0, blockSize);
        editor.reset (static_cast<TavroEditor*> (processor.createEditor()));

        const auto scale = GetParam();
        editor->setScaleFactor (scale);
        window.setSize (juce::roundToInt (840.0f * scale), juce::roundToInt (700.0f * scale));
        window.addAndMakeVisible (*editor);
        window.addToDesktop (0);
        window.setVisible (true);
        settle (500);
    }

    void TearDown() override
    {
        window.removeFromDesktop();
        editor.reset();
        processor.releaseResources();
    }

    /** Lets the message thread deliver what is pending (attachments' updates, the window's own
        timer, X events) and paint what is waiting to be painted. */
    void settle (int milliseconds = 120)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < until)
        {
            dispatchPendingMessages();
            if (auto* peer = window.getPeer())
                peer->performAnyPendingRepaintsNow();
            juce::Thread::sleep (2);
        }
    }

    void tick() { static_cast<juce::Timer&> (*editor).timerCallback(); }

    /** Audio blocks as a host's audio thread runs them: they publish the play position, the
        tempo and the lock state. */
    void play (int blocks)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            if (playHead.ppq)
                *playHead.ppq += blockSize / 48000.0 * (*playHead.bpm / 60.0);
        }
    }

    /** Host automation, which arrives on another thread than the window's. */
    void automate (const juce::String& id, float value)
    {
        std::thread ([&]
                     { setPlain (processor, id, value); })
            .join();
    }

    TavroWaveEditor& graph() { return *dynamic_cast<TavroWaveEditor*> (editor->findChildWithID ("waveEditor")); }
    juce::ComboBox& presetBox() { return *dynamic_cast<juce::ComboBox*> (editor->findChildWithID ("presets")); }

    struct Difference
    {
        int pixels = 0;
        juce::Rectangle<int> where;
    };

    static Difference compare (const juce::Image& a, const juce::Image& b)
    {
        Difference difference;
        const juce::Image::BitmapData pixelsA (a, juce::Image::BitmapData::readOnly),
            pixelsB (b, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (pixelsA.getPixelColour (x, y) != pixelsB.getPixelColour (x, y))
                {
                    const juce::Rectangle<int> pixel (x, y, 1, 1);
                    difference.where = difference.pixels++ == 0 ? pixel : difference.where.getUnion (pixel);
                }

        return difference;
    }

    /** One timer tick, then what the screen shows compared with a full paint of the window. A
        busy machine may take longer to show a paint, so a difference is looked at again a few
        times before it counts; a region that a tick failed to repaint stays wrong for good. */
    void expectTickMatchesFullPaint (const juce::String& step)
    {
        tick();

        juce::Image onScreen, full;
        Difference difference;

        for (int attempt = 0; attempt < 6; ++attempt)
        {
            settle (attempt == 0 ? 120 : 300);

            // The state once the message thread has delivered what was pending (an attachment
            // moves its control asynchronously), painted whole.
            full = juce::Image (juce::Image::RGB, window.getWidth(), window.getHeight(), true);
            {
                juce::Graphics g (full);
                window.paintEntireComponent (g, true);
            }

            auto* peer = window.getPeer();
            ASSERT_NE (peer, nullptr);
            onScreen = grabWindow (*peer);

            if (onScreen.isValid() && onScreen.getBounds() == full.getBounds())
                if (difference = compare (onScreen, full); difference.pixels == 0)
                    return;
        }

        ASSERT_TRUE (onScreen.isValid()) << step << ": the window could not be read back";
        ASSERT_EQ (onScreen.getBounds(), full.getBounds()) << step;
        ADD_FAILURE() << step << ": " << difference.pixels << " pixels differ from a full repaint, in "
                      << difference.where.toString() << " (scale " << GetParam() << ")";

        if (++savedMismatches <= 2)
        {
            const auto name = "repaint-mismatch-" + juce::String (savedMismatches) + "-x" + juce::String (GetParam());
            save (onScreen, name + "-screen.png");
            save (full, name + "-full.png");
        }
    }

    TavroProcessor processor;
    test_support::FakePlayHead playHead;
    std::unique_ptr<TavroEditor> editor;
    juce::Component window;
    int savedMismatches = 0;
};
} // namespace

TEST_P (EditorOnScreenRepaint, EveryTickLeavesTheScreenAsAFullRepaintWould)
{
    expectTickMatchesFullPaint ("at rest");
    expectTickMatchesFullPaint ("at rest, a second tick");

    // A control that repaints itself on its own, in a batch of its own before any tick.
    automate ("rate", 3.0f);
    settle();
    expectTickMatchesFullPaint ("the rate box, repainted on its own first");

    // Running free: the play line moves a few columns per tick, and wraps at the cycle's end.
    setPlain (processor, "host", 0.0f);
    setPlain (processor, "rate", 7.0f); // the shortest cycle, so the line wraps within the run
    std::set<float> phases;
    for (int step = 0; step < 14; ++step)
    {
        play (3);
        phases.insert (processor.uiPhase.load());
        expectTickMatchesFullPaint ("playing, tick " + juce::String (step));
    }
    EXPECT_EQ (phases.size(), 14u) << "the play line moved at every tick";
    setPlain (processor, "rate", 0.0f); // one bar: a few columns per block
    for (int step = 0; step < 3; ++step)
    {
        play (1);
        expectTickMatchesFullPaint ("playing slowly, tick " + juce::String (step));
    }
    expectTickMatchesFullPaint ("playing, no block between ticks");

    // Automation from the host's thread: knobs, the rate box, a switch and the shape.
    automate ("volume", 0.2f);
    play (3);
    expectTickMatchesFullPaint ("volume automated");
    automate ("cutoff", 900.0f);
    automate ("tempo", 93.26f);
    play (3);
    expectTickMatchesFullPaint ("cutoff and tempo automated");
    automate ("shape", 3.0f);
    expectTickMatchesFullPaint ("shape automated");
    automate ("custom", 1.0f);
    expectTickMatchesFullPaint ("custom switched on by the host");
    automate ("point16", 0.9f);
    play (3);
    expectTickMatchesFullPaint ("one curve point automated");

    // Presets applied from outside the window: a factory preset, then a session restore.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.applyPreset (5);
    expectTickMatchesFullPaint ("factory preset applied by the processor");
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    play (3);
    expectTickMatchesFullPaint ("session restored");

    // A pick in the preset box changes the status line.
    presetBox().setSelectedId (2, juce::sendNotificationSync);
    expectTickMatchesFullPaint ("factory preset picked in the window");

    // A curve drawn with the mouse, ticking between the moves.
    auto& g = graph();
    g.mouseDown (mouseAt (g, { 40.0f, 150.0f }));
    expectTickMatchesFullPaint ("drawing: press");
    for (int x = 60; x <= 600; x += 90)
    {
        g.mouseDrag (mouseAt (g, { (float) x, 60.0f + (float) ((x * 7) % 100) }));
        play (3);
        expectTickMatchesFullPaint ("drawing: drag to " + juce::String (x));
    }
    g.mouseUp (mouseAt (g, { 600.0f, 60.0f }, juce::ModifierKeys()));
    expectTickMatchesFullPaint ("drawing: release");

    // The transport: the host's play head takes over, then goes away.
    setPlain (processor, "host", 1.0f);
    playHead.bpm = 128.0;
    playHead.ppq = 3.0;
    play (3);
    ASSERT_TRUE (processor.uiHostLocked.load());
    ASSERT_EQ (processor.uiBpm.load(), 128.0f);
    expectTickMatchesFullPaint ("locked to the host");
    play (3);
    expectTickMatchesFullPaint ("locked, playing on");
    playHead.answers = false;
    play (3);
    ASSERT_FALSE (processor.uiHostLocked.load());
    expectTickMatchesFullPaint ("the host's transport gone: running free");
}

// Whole scales copy the graph's picture; 1.25, as a desktop scaled by 125% gives, paints it as
// shapes.
INSTANTIATE_TEST_SUITE_P (ContentScale, EditorOnScreenRepaint, ::testing::Values (1.0f, 1.25f, 2.0f),
                          [] (const auto& info)
                          { return "x" + juce::String (info.param).replaceCharacter ('.', '_').toStdString(); });

namespace
{
struct EditorOnScreenPointer : OnScreenFixture
{
    /** The editor's tooltip window, or null when it has none. */
    juce::TooltipWindow* tooltipWindow() const
    {
        for (auto* child : editor->getChildren())
            if (auto* window = dynamic_cast<juce::TooltipWindow*> (child))
                return window;
        return nullptr;
    }

    /** Runs the message loop, as the application does, until the condition holds or the time
        is up; returns whether it held. */
    template <typename Condition>
    static bool runLoopUntil (Condition condition, double milliseconds)
    {
        const auto until = juce::Time::getMillisecondCounterHiRes() + milliseconds;
        while (! condition() && juce::Time::getMillisecondCounterHiRes() < until)
        {
            dispatchPendingMessages();
            juce::Thread::sleep (5);
        }
        return condition();
    }
};
} // namespace

// A tooltip window polls the pointer (an X round trip) several times a second, so the editor keeps
// one only while the pointer is over the window; tooltips must still appear.
TEST_F (EditorOnScreenPointer, ATooltipAppearsOverAControlAndItsWindowLeavesWithThePointer)
{
    const auto pointerBefore = juce::Desktop::getMousePosition();
    const auto outside = editor->getScreenBounds().getBottomRight() + juce::Point<int> (40, 40);
    const auto overVolume = requireByTitle<juce::Slider> (*editor, "Volume").getScreenBounds().getCentre();

    // Tooltips appear only in the application that has the focus (no window manager gives it here).
    editor->getPeer()->grabFocus();

    ASSERT_TRUE (movePointerTo (outside));
    runLoopUntil ([]
                  { return false; },
                  300.0); // several ticks
    EXPECT_EQ (tooltipWindow(), nullptr) << "a tooltip window exists while the pointer is elsewhere";

    movePointerTo (overVolume);
    EXPECT_TRUE (runLoopUntil ([this]
                               { return tooltipWindow() != nullptr && tooltipWindow()->isVisible(); },
                               5000.0))
        << "no tooltip shown while the pointer rests on a control that has one";

    movePointerTo (outside);
    EXPECT_TRUE (runLoopUntil ([this]
                               { return tooltipWindow() == nullptr; },
                               1000.0))
        << "the tooltip window stays after the pointer left";

    movePointerTo (pointerBefore);
    dispatchPendingMessages();
}

namespace
{
/** A window that paints one colour, which the test changes. */
struct Swatch : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (colour); }

    juce::Colour colour { juce::Colours::darkred };
};

/** Runs the message loop for a while and returns how many messages it delivered. */
int deliverMessagesFor (double milliseconds)
{
    int delivered = 0;
    const auto until = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < until)
    {
        if (juce::dispatchNextMessageOnSystemQueue (true))
            ++delivered;
        else
            juce::Thread::sleep (2);
    }
    return delivered;
}
} // namespace

// A window with nothing to repaint must not wake the message thread (JUCE's Linux windows ran a
// refresh timer at 100 Hz for ever), and a repaint after such a quiet spell must still reach the
// screen.
TEST (EditorOnScreenIdleWindow, SendsNoMessagesAtRestAndStillShowsTheNextRepaint)
{
    TAVRO_REQUIRE_DISPLAY();

    Swatch window;
    window.setOpaque (true);
    window.setSize (240, 160);
    window.addToDesktop (0);
    window.setVisible (true);

    deliverMessagesFor (4000.0); // mapped, painted, and the back buffer let go after 3 s unused

    EXPECT_LE (deliverMessagesFor (1000.0), 2) << "an idle window keeps waking the message thread";

    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto shows = [peer] (juce::Colour colour)
    {
        const auto image = grabWindow (*peer);
        return image.isValid() && image.getPixelAt (120, 80).getARGB() == colour.getARGB();
    };
    EXPECT_TRUE (shows (juce::Colours::darkred));

    window.colour = juce::Colours::teal;
    window.repaint();
    deliverMessagesFor (300.0);
    EXPECT_TRUE (shows (juce::Colours::teal)) << "a repaint after a quiet spell never reached the screen";

    window.removeFromDesktop();
}
