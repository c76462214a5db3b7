/*
 * Drives a piano keyboard widget with synthetic key, mouse and focus events and checks the notes
 * that come out of it. The helpers send each event straight to the widget, the widget passes music
 * events to its receiver, and a recorder turns them into plain values that a test compares as a
 * list. The last test puts a synthesizer module in the recorder's place and measures the audio
 * file that the graph wrote.
 */
#include <ToneforgeUITest/EditorTestSupport.h>
#include <TimbrekitTest/ExampleInTheGraph.h>

#include <ToneforgeUI/KeyboardWidget.h>

#include <Timbrekit/SynthesisExamples.h>

#include <Toneforge/InstrumentDB.h>
#include <Toneforge/MusicEventReceiver.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/SynthesizerAudioweaveModule.h>

#include <Signalry/AudioFileInputUtil.h>

#include <KorvTest/TraceCapture.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using Basalt::Trace;
using KorvTest::TraceCapture;
using ToneforgeUI::KeyboardWidget;

namespace {

// One received event as plain values, so that a whole sequence compares with a single ==. The
// floats compare exactly, which works because 0.5 and 1.0 have exact binary forms.
struct Heard
{
    bool on;
    int channel;
    int note;
    float velocity;
    float multiplier;

    bool operator==(const Heard&) const = default;
};

// GoogleTest prints the values through this operator when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Heard& h)
{
    return out << (h.on ? "on " : "off ") << h.channel << " " << h.note << " " << h.velocity << " " << h.multiplier;
}

class Recorder : public Toneforge::MusicEventReceiver
{
public:
    // An event that is neither a note-on nor a note-off is left out of the list. A note-off is
    // stored with a multiplier of 0, so the expected lists have 0.0f there.
    void processMusicEvent(std::shared_ptr<Toneforge::MusicEvent> event) override
    {
        if (auto on = std::dynamic_pointer_cast<Toneforge::NoteOn>(event))
            heard.push_back({true, on->channel(), int(on->noteNumber()), on->velocity01(), on->frequencyOffsetMultiplier()});
        else if (auto off = std::dynamic_pointer_cast<Toneforge::NoteOff>(event))
            heard.push_back({false, off->channel(), int(off->noteNumber()), off->velocity01(), 0.0f});
    }
    std::vector<Heard> heard;
};

void key(QWidget& widget, QEvent::Type type, int code, const QString& text = QString(), bool repeat = false)
{
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack and the widget needs no focus.
    QKeyEvent event(type, code, Qt::NoModifier, text, repeat);
    QApplication::sendEvent(&widget, &event);
}

void press(QWidget& widget, int code, const QString& text = QString(), bool repeat = false)
{
    key(widget, QEvent::KeyPress, code, text, repeat);
}

void release(QWidget& widget, int code, const QString& text = QString())
{
    key(widget, QEvent::KeyRelease, code, text);
}

void click(QWidget& widget, QEvent::Type type, QPointF position)
{
    // The button state is what remains down after the event, so a release carries NoButton there
    // although LeftButton caused it.
    QMouseEvent event(type, position, widget.mapToGlobal(position), Qt::LeftButton,
        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

struct Keyboard
{
    // The default of 320 is the widget's minimum width and gives 16 white keys from note 60 up: x
    // from 0 to 20 is 60, x from 20 to 40 is 62.
    explicit Keyboard(int width = 320)
    {
        widget.setReceiver(recorder);
        widget.resize(width, 140);
        widget.show();
        QApplication::processEvents();
    }

    // Declared before the widget and so destroyed after it: it can still take the note-offs that a
    // dying widget sends.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    KeyboardWidget widget;
};

} // namespace

TEST(KeyboardWidget, LayoutFollowsTheWidth)
{
    struct Case
    {
        int width;
        int lowest;
        int keys;
        int whites;
    };
    // White keys are 20 pixels wide, so a width of 420 gives 21 of them, which is three octaves or
    // 36 keys. With 20 white keys the lowest note is still 60, with 21 it is 48 and with 35 it is
    // 36. At 1000 the division gives 50, but the count stops at 49, seven octaves, as it does at
    // 3000.
    const Case cases[] = {
        {300, 60, 25, 15}, {400, 60, 34, 20}, {420, 48, 36, 21}, {600, 48, 51, 30}, {700, 36, 60, 35}, {1000, 36, 84, 49},
        {3000, 36, 84, 49},
    };
    for (const Case& c : cases) {
        Keyboard k(c.width);
        // The layout rule holds below the widget's own minimum width too.
        k.widget.setMinimumSize(0, 0);
        // The constructor's resize to 300 was held at the minimum of 320, so the size is set again
        // once that minimum is gone.
        k.widget.resize(c.width, 140);
        const QList<KeyboardWidget::KeyVisual>& keys = k.widget.keys();
        EXPECT_EQ(k.widget.lowestNote(), c.lowest) << c.width;
        ASSERT_EQ(keys.size(), c.keys) << c.width;
        // White keys first, in descending order, then the black ones ascending.
        int whites = 0;
        while (whites < keys.size() && !keys[whites].black)
            ++whites;
        EXPECT_EQ(whites, c.whites) << c.width;
        const QSet<int> blackPitchClasses{1, 3, 6, 8, 10};
        for (int i = 0; i < keys.size(); ++i) {
            const auto& visual = keys[i];
            EXPECT_EQ(visual.black, i >= whites);
            EXPECT_EQ(visual.black, blackPitchClasses.contains(visual.note % 12)) << visual.note;
            if (i > 0 && i < whites) {
                EXPECT_LT(visual.note, keys[i - 1].note);
            }
            if (i > whites) {
                EXPECT_GT(visual.note, keys[i - 1].note);
            }
        }
        EXPECT_EQ(keys[whites - 1].note, c.lowest);
        EXPECT_EQ(keys[whites - 1].rect, QRectF(0, 0, 20, 130));
    }
    Keyboard k(300);
    k.widget.setMinimumSize(0, 0);
    k.widget.resize(300, 140);
    const auto& keys = k.widget.keys();
    EXPECT_EQ(keys[0].note, 84);
    EXPECT_EQ(keys[0].rect, QRectF(280, 0, 20, 130));
    EXPECT_EQ(keys[0].color, QColor(255, 255, 255));
    EXPECT_EQ(keys[15].note, 61);
    // The black key is centred on the border between 60 and 62: 14 + 12 / 2 = 20. Its height is
    // 0.7 of a white key's: 130 * 0.7 = 91.
    EXPECT_EQ(keys[15].rect, QRectF(14, 0, 12, 91));
    EXPECT_EQ(keys[15].color, QColor(0, 0, 0));
    QString symbols;
    // The list is not sorted by note, so each note is searched for. The letters run from A on 60
    // to P on 75; 76 has none and gives the closing dot.
    for (int note = 60; note <= 76; ++note) {
        for (const auto& visual : keys) {
            if (visual.note == note)
                symbols += visual.symbol.isNull() ? QChar('.') : visual.symbol;
        }
    }
    EXPECT_EQ(symbols, "AWSEDFTGYHUJKOLP.");
    KeyboardWidget fresh;
    EXPECT_EQ(fresh.minimumSize(), QSize(320, 50));
    EXPECT_EQ(fresh.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(fresh.channel(), 0);
    EXPECT_EQ(fresh.octaveShift(), 0);
}

TEST(KeyboardWidget, LetterKeysPlayOnTheChannelAndDigitsChooseIt)
{
    Keyboard k;
    QSignalSpy ons(&k.widget, &KeyboardWidget::noteOn);
    QSignalSpy offs(&k.widget, &KeyboardWidget::noteOff);
    TraceCapture traces;
    press(k.widget, Qt::Key_A, "a");
    // An auto-repeated press of a held key must not start the note again.
    press(k.widget, Qt::Key_A, "a", true);
    release(k.widget, Qt::Key_A, "a");
    // The digit plays nothing itself but sets the channel of the notes that follow, so H sounds as
    // 69 on channel 3.
    press(k.widget, Qt::Key_3, "3");
    release(k.widget, Qt::Key_3, "3");
    press(k.widget, Qt::Key_H, "h");
    press(k.widget, Qt::Key_K, "k");
    release(k.widget, Qt::Key_H, "h");
    const std::vector<Heard> expected{
        {true, 0, 60, 0.5f, 1.0f}, {false, 0, 60, 0.5f, 0.0f}, {true, 3, 69, 0.5f, 1.0f}, {true, 3, 72, 0.5f, 1.0f},
        {false, 3, 69, 0.5f, 0.0f}};
    EXPECT_EQ(k.recorder->heard, expected);
    // K is never released, so there is one note-on more than note-offs, and 72 stays held.
    EXPECT_EQ(ons.count(), 3);
    EXPECT_EQ(offs.count(), 2);
    EXPECT_EQ(ons[0], (QList<QVariant>{60, 0.5f}));
    EXPECT_EQ(k.widget.heldNotes(), QSet<int>{72});
    EXPECT_TRUE(traces.contains(Trace::Info, "KeyboardWidget::keyPressEvent # Channel changed to 3"));
    EXPECT_TRUE(traces.contains(Trace::Info, "KeyboardWidget::noteOnInternal # C4"));
    EXPECT_TRUE(traces.contains(Trace::Info, "KeyboardWidget::noteOnInternal # A4"));
}

TEST(KeyboardWidget, OctaveShiftStaysWithinFiveAndNotesWithinTheMidiRange)
{
    Keyboard k;
    TraceCapture traces;
    for (int i = 0; i < 6; ++i)
        press(k.widget, Qt::Key_Plus, "+");
    EXPECT_EQ(k.widget.octaveShift(), 5);
    // The fifth press reaches 5 and the sixth stays there, yet both trace the message.
    EXPECT_EQ(traces.count(Trace::Info, "KeyboardWidget::keyPressEvent # Transpose by 5 octaves"), 2);
    press(k.widget, Qt::Key_J, "j"); // 11 + 60 + 60 = 131
    press(k.widget, Qt::Key_A, "a"); // 120
    // J would be 131, above the highest MIDI note 127, so neither its press nor its later release
    // sends anything.
    EXPECT_EQ(k.recorder->heard, (std::vector<Heard>{{true, 0, 120, 0.5f, 1.0f}}));
    release(k.widget, Qt::Key_J, "j");
    // Ten presses lead from 5 down to -5; the eleventh shows that the limit holds.
    for (int i = 0; i < 11; ++i)
        press(k.widget, Qt::Key_Minus, "-");
    EXPECT_EQ(k.widget.octaveShift(), -5);
    // The release ends the note its press started, whatever the shift is now.
    release(k.widget, Qt::Key_A, "a");
    EXPECT_EQ(k.recorder->heard.back(), (Heard{false, 0, 120, 0.5f, 0.0f}));
    EXPECT_TRUE(k.widget.heldNotes().isEmpty());
    // At -5 the lowest keys fall below note 0 for the mouse too.
    click(k.widget, QEvent::MouseButtonPress, {5, 120}); // note 60 - 60 = 0
    EXPECT_EQ(k.recorder->heard.back(), (Heard{true, 0, 0, 0.5f, 1.0f}));
    click(k.widget, QEvent::MouseButtonRelease, {5, 120});
}

TEST(KeyboardWidget, MousePlaysOneNoteAndBlackKeysLieOnTop)
{
    Keyboard k;
    click(k.widget, QEvent::MouseButtonPress, {20, 40}); // the black key 61 over 60 and 62
    // A second press while the mouse holds a note is ignored, so 64 under this point does not
    // start. The release then ends 61 although the pointer has left that key.
    click(k.widget, QEvent::MouseButtonPress, {50, 120});
    EXPECT_EQ(k.widget.heldNotes(), QSet<int>{61});
    click(k.widget, QEvent::MouseButtonRelease, {50, 120});
    click(k.widget, QEvent::MouseButtonPress, {25, 120}); // below the black key: the white 62
    click(k.widget, QEvent::MouseButtonRelease, {25, 120});
    click(k.widget, QEvent::MouseButtonPress, {20, 135}); // below every key
    const std::vector<Heard> expected{
        {true, 0, 61, 0.5f, 1.0f}, {false, 0, 61, 0.5f, 0.0f}, {true, 0, 62, 0.5f, 1.0f}, {false, 0, 62, 0.5f, 0.0f}};
    EXPECT_EQ(k.recorder->heard, expected);
    // A computer key's note that the mouse holds already starts nothing.
    click(k.widget, QEvent::MouseButtonPress, {5, 120});
    press(k.widget, Qt::Key_A, "a");
    // Four events from above and the mouse's note-on for 60 make five.
    EXPECT_EQ(k.recorder->heard.size(), 5u);
}

TEST(KeyboardWidget, HeldKeysShowGreyAndFocusLossEndsThemAll)
{
    Keyboard k;
    press(k.widget, Qt::Key_A, "a");
    press(k.widget, Qt::Key_W, "w");
    press(k.widget, Qt::Key_D, "d");
    // White keys are probed at y = 120, below the end of the black keys at 91, and black keys at y
    // = 40.
    const QImage image = EditorTest::grabToPng(k.widget, "keyboard-held");
    EXPECT_EQ(image.pixelColor(5, 120), QColor(200, 200, 200)); // 60, held
    EXPECT_EQ(image.pixelColor(20, 40), QColor(100, 100, 100)); // 61, held
    EXPECT_EQ(image.pixelColor(25, 120), QColor(255, 255, 255)); // 62
    EXPECT_EQ(image.pixelColor(45, 120), QColor(200, 200, 200)); // 64, held
    EXPECT_EQ(image.pixelColor(40, 40), QColor(0, 0, 0)); // 63
    EXPECT_EQ(image.pixelColor(10, 0), QColor(100, 100, 100)); // the outline

    // Drops the three note-ons, so that only what the loss of focus sends is counted.
    k.recorder->heard.clear();
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(&k.widget, &out);
    ASSERT_EQ(k.recorder->heard.size(), 3u);
    // A set makes the check independent of the order in which the notes end; the size check above
    // rules out a note ended twice.
    QSet<int> ended;
    for (const Heard& h : k.recorder->heard) {
        EXPECT_FALSE(h.on);
        ended.insert(h.note);
    }
    EXPECT_EQ(ended, (QSet<int>{60, 61, 64}));
    EXPECT_TRUE(k.widget.heldNotes().isEmpty());
    EXPECT_EQ(k.widget.grab().toImage().pixelColor(5, 120), QColor(255, 255, 255));
    // The key released after the loss of focus ends nothing more.
    release(k.widget, Qt::Key_A, "a");
    EXPECT_EQ(k.recorder->heard.size(), 3u);
}

TEST(KeyboardWidget, DestroyedKeyboardEndsItsNotesAndAGoneReceiverHearsNothing)
{
    // Lives outside the block, so it still collects what the widget sends from its destructor: two
    // note-ons, then the note-offs at index 2 and 3.
    auto recorder = std::make_shared<Recorder>();
    {
        KeyboardWidget widget;
        widget.setReceiver(recorder);
        widget.resize(300, 140);
        press(widget, Qt::Key_A, "a");
        press(widget, Qt::Key_S, "s");
    }
    ASSERT_EQ(recorder->heard.size(), 4u);
    EXPECT_FALSE(recorder->heard[2].on);
    EXPECT_FALSE(recorder->heard[3].on);

    KeyboardWidget widget;
    {
        // The test's only pointer to this receiver ends with the block, and the press after it
        // must still emit noteOn.
        auto gone = std::make_shared<Recorder>();
        widget.setReceiver(gone);
    }
    QSignalSpy ons(&widget, &KeyboardWidget::noteOn);
    press(widget, Qt::Key_A, "a");
    EXPECT_EQ(ons.count(), 1);
}

using KeyboardInTheGraph = TimbrekitTest::GraphToMonoFile;

TEST_F(KeyboardInTheGraph, KeyAPlaysTheExampleUntilReleased)
{
    auto module = Timbrekit::SynthesisExamples::addSynth(m_network, Timbrekit::SynthesisExamples::BasicTestInstrument2);
    ASSERT_TRUE(module);
    // Block 0 runs before the key goes down and must be silent.
    runBlocks(1);
    KeyboardWidget keyboard;
    keyboard.setReceiver(module);
    keyboard.resize(300, 140);
    press(keyboard, Qt::Key_A, "a");
    runBlocks(20); // blocks 1..20
    release(keyboard, Qt::Key_A, "a");
    runBlocks(30); // the release of 100 ms has long passed by the end
    m_network->stopDriver();
    const std::vector<float> samples
        = Signalry::AudioFileInputUtil::readMonoFile(directory.filePath("graph.wav"), nullptr, false);
    auto peak = [&](int from, int to) {
        float result = 0.0f;
        // Blocks are 512 samples long, so peak(2, 21) covers samples 1024 to 10751. A range is cut
        // at the end of the file, and an empty one gives 0.
        for (size_t i = size_t(from) * 512; i < std::min(samples.size(), size_t(to) * 512); ++i)
            result = std::max(result, std::fabs(samples[i]));
        return result;
    };
    EXPECT_EQ(peak(0, 1), 0.0f);
    EXPECT_GT(peak(2, 21), 1e-3f);
    // The key went up before block 21, so block 40 begins 19 * 512 = 9728 samples after the
    // release.
    EXPECT_EQ(peak(40, 51), 0.0f);
}
