/*
 * Checks the note events, their making from MIDI bytes and the link from a MIDI input to a
 * receiver. A message given to MidiIO becomes a pending MidiEvent. The connection tries to convert
 * it to a MusicEvent, passes the result to the receiver and marks the MIDI event as used. The
 * connection owns neither side, so the tests hold both for as long as messages should flow.
 */
#include <Toneforge/MusicEventReceiver.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>

#include <KorvTest/TraceCapture.h>
#include <Signalry/MidiEvent.h>
#include <Signalry/MidiIO.h>

#include <gtest/gtest.h>

#include <optional>

using Basalt::Trace;
using Toneforge::MusicEvent;
using Toneforge::MusicEventReceiver;
using Toneforge::NoteOff;
using Toneforge::NoteOn;

namespace {

// What one received event was at the moment it arrived.
struct Received
{
    MusicEvent::Type type;
    int channel;
    int key;
    float velocity;
};

// Copies the values out of each event on arrival and does not keep the event, whose sender may
// overwrite it for the next note.
class RecordingReceiver : public MusicEventReceiver
{
public:
    void processMusicEvent(std::shared_ptr<MusicEvent> event) override
    {
        // The type decides the cast. Whatever is not a note-on is read as a note-off, so a third
        // kind of event would need a branch of its own.
        if (event->type() == MusicEvent::NoteOnType) {
            const auto& on = static_cast<const NoteOn&>(*event);
            received.push_back({event->type(), on.channel(), on.noteNumber(), on.velocity01()});
        } else {
            const auto& off = static_cast<const NoteOff&>(*event);
            received.push_back({event->type(), off.channel(), off.noteNumber(), off.velocity01()});
        }
    }

    std::vector<Received> received;
};

} // namespace

TEST(NoteOn, DefaultAndExplicitValues)
{
    const NoteOn silent;
    EXPECT_EQ(silent.type(), MusicEvent::NoteOnType);
    EXPECT_EQ(silent.channel(), 0);
    EXPECT_EQ(silent.noteNumber(), 0);
    EXPECT_EQ(silent.velocity01(), 0.0f);
    EXPECT_EQ(silent.frequencyOffsetMultiplier(), 1.0f);
    EXPECT_EQ(silent.expression(), Toneforge::Expression());
    // Key 0 lies 69 semitones below the reference key: 440 * 2^(-69/12) is about 8.1758 Hz.
    EXPECT_NEAR(silent.pitch(440.0f), 8.1758f, 1e-4);

    // Key 69 sounds at the reference pitch itself, so the multiplier 2 gives 880 Hz.
    const NoteOn octaveUp(1, 69, 0.5f, 2.0f);
    EXPECT_FLOAT_EQ(octaveUp.pitch(440.0f), 880.0f);

    // Nothing is clamped.
    const NoteOn outOfRange(-3, Toneforge::NoteNumber(200), 1.5f, -1.0f);
    EXPECT_EQ(outOfRange.channel(), -3);
    EXPECT_EQ(outOfRange.noteNumber(), 200);
    EXPECT_EQ(outOfRange.velocity01(), 1.5f);
}

TEST(NoteOn, AReusedEventTakesEveryValueOfTheNext)
{
    // A track keeps one note-on and overwrites it for every note it plays.
    auto reused = std::make_shared<NoteOn>(5, 60, 0.9f, 1.01f);
    // These two fields are not set in the next event. The assignment must clear them, not merge
    // them with the slur that comes in.
    reused->expression().articulation = 0x1D17C;
    reused->expression().technique = Voicebook::Technique::pizz;

    NoteOn next(2, 72, 0.3f, 1.0f);
    next.expression().slur = Toneforge::Expression::SlurAbove;
    *reused = next;

    EXPECT_EQ(reused->channel(), 2);
    EXPECT_EQ(reused->noteNumber(), 72);
    EXPECT_EQ(reused->velocity01(), 0.3f);
    EXPECT_EQ(reused->frequencyOffsetMultiplier(), 1.0f);
    EXPECT_EQ(reused->expression(), next.expression());

    NoteOff off(1, 60, 0.2f);
    // Assigning replaces channel, key and velocity, and the event is still a note-off.
    off = NoteOff(4, Toneforge::NoteNumber(61), 0.0f);
    EXPECT_EQ(off.type(), MusicEvent::NoteOffType);
    EXPECT_EQ(off.channel(), 4);
    EXPECT_EQ(off.noteNumber(), 61);
    EXPECT_EQ(off.velocity01(), 0.0f);
}

TEST(MusicEvent, FromMidiNoteMessages)
{
    struct Case
    {
        std::vector<std::uint8_t> bytes;
        // Empty where the message has no matching event and the conversion must return null.
        std::optional<Received> expected;
    };
    // The upper half of the first byte is the kind of message and the lower half the channel,
    // counted from 0. 0x93 is a note-on for channel 3, 0x3C is key 60, and 0x7F gives 127 / 127 =
    // 1. A note-on with velocity 0 counts as a note-off, as MIDI has it.
    const Case cases[] = {
        {{0x93, 0x3C, 0x7F}, Received{MusicEvent::NoteOnType, 3, 60, 1.0f}},
        {{0x93, 0x3C, 0x00}, Received{MusicEvent::NoteOffType, 3, 60, 0.0f}},
        {{0x80, 0x40, 0x40}, Received{MusicEvent::NoteOffType, 0, 64, 64.0f / 127.0f}},
        {{0x9F, 0x7F, 0x01}, Received{MusicEvent::NoteOnType, 15, 127, 1.0f / 127.0f}},
        // Data bytes above 127 are taken as they are, unsigned.
        {{0x91, 0xC8, 0xFE}, Received{MusicEvent::NoteOnType, 1, 200, 254.0f / 127.0f}},
        {{0xB0, 0x07, 0x64}, std::nullopt}, // control change
        {{0xE0, 0x00, 0x40}, std::nullopt}, // pitch bend
        {{0xC0, 0x05}, std::nullopt}, // program change
        {{0xF8}, std::nullopt}, // clock
        {{0x90, 0x3C}, std::nullopt}, // cut short
    };
    for (const Case& c : cases) {
        const std::shared_ptr<MusicEvent> event = MusicEvent::fromMidiEvent(Signalry::MidiEvent(c.bytes));
        // Fails in both directions: when an event is missing and when one is made from a message
        // that should give none. After it, a null event is an expected one and the row is done.
        ASSERT_EQ(event != nullptr, c.expected.has_value()) << "status " << int(c.bytes[0]);
        if (!event)
            continue;
        RecordingReceiver receiver;
        receiver.processMusicEvent(event);
        const Received& got = receiver.received.front();
        EXPECT_EQ(got.type, c.expected->type) << "status " << int(c.bytes[0]);
        EXPECT_EQ(got.channel, c.expected->channel) << "status " << int(c.bytes[0]);
        EXPECT_EQ(got.key, c.expected->key) << "status " << int(c.bytes[0]);
        EXPECT_FLOAT_EQ(got.velocity, c.expected->velocity) << "status " << int(c.bytes[0]);
        if (event->type() == MusicEvent::NoteOnType) {
            const auto& on = static_cast<const NoteOn&>(*event);
            // The three bytes of a note message carry neither a pitch offset nor an expression, so
            // both must be neutral.
            EXPECT_EQ(on.frequencyOffsetMultiplier(), 1.0f);
            EXPECT_EQ(on.expression(), Toneforge::Expression());
        }
    }
}

TEST(MusicEventReceiver, MidiInputFeedsTheReceiverAndMarksEveryEventUsed)
{
    KorvTest::TraceCapture capture;
    auto receiver = std::make_shared<RecordingReceiver>();
    auto midiIO = std::make_shared<Signalry::MidiIO>();
    MusicEventReceiver::connectMidiIOToMusicEventReceiver(receiver, midiIO);

    // A note-on, a control change and a note-off. Only the first and the last can be converted, so
    // the receiver gets two events from three messages.
    midiIO->receiveMessage({0x90, 60, 127});
    midiIO->receiveMessage({0xB0, 7, 100});
    midiIO->receiveMessage({0x80, 60, 0});

    ASSERT_EQ(receiver->received.size(), 2u);
    EXPECT_EQ(receiver->received[0].type, MusicEvent::NoteOnType);
    EXPECT_EQ(receiver->received[1].type, MusicEvent::NoteOffType);
    // An event that cannot be converted is marked as used as well, otherwise it would stay in the
    // pending list.
    EXPECT_TRUE(midiIO->pendingEvents().empty()); // the control change too
    EXPECT_EQ(capture.count(Trace::Debug,
                  "MusicEventReceiver::connectMidiIOToMusicEventReceiver # Sending a new event Toneforge::NoteOn"),
        1)
        << capture.dump().constData();
    EXPECT_EQ(capture.count(Trace::Debug, "# Could not convert MIDI event to MusicEvent"), 1);
}

TEST(MusicEventReceiver, ConnectionIdlesOnceTheReceiverIsGone)
{
    auto receiver = std::make_shared<RecordingReceiver>();
    auto midiIO = std::make_shared<Signalry::MidiIO>();
    MusicEventReceiver::connectMidiIOToMusicEventReceiver(receiver, midiIO);
    // Drops the only owner. The connection is still in place and must notice that the receiver has
    // gone.
    receiver.reset();

    midiIO->receiveMessage({0x90, 60, 127});

    const auto pending = midiIO->pendingEvents();
    // With nobody to take it, the event stays pending and unused, in contrast to the test above,
    // where the list ends up empty.
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_FALSE(pending.front()->isUsed());
}

TEST(MusicEventReceiver, ConnectionDoesNotKeepEitherSideAlive)
{
    auto receiver = std::make_shared<RecordingReceiver>();
    auto midiIO = std::make_shared<Signalry::MidiIO>();
    MusicEventReceiver::connectMidiIOToMusicEventReceiver(receiver, midiIO);

    std::weak_ptr<Signalry::MidiIO> weakMidiIO = midiIO;
    std::weak_ptr<RecordingReceiver> weakReceiver = receiver;
    midiIO.reset();
    EXPECT_TRUE(weakMidiIO.expired());
    // The one owner is the local variable. A connection that held the receiver would make it 2.
    EXPECT_EQ(weakReceiver.use_count(), 1);

    KorvTest::TraceCapture capture;
    // A null input is reported with one error and no connection is made.
    MusicEventReceiver::connectMidiIOToMusicEventReceiver(receiver, nullptr);
    EXPECT_EQ(capture.count(Trace::Error, "MusicEventReceiver::connectMidiIOToMusicEventReceiver # No MIDI input"), 1);
}
