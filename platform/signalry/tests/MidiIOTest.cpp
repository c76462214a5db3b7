/*
 * Checks how MidiEvent turns raw bytes into a short message and how MidiIO queues received
 * messages. Messages are handed to receiveMessage directly, so no MIDI device is needed. Each one
 * that is not empty becomes a pending event and emits a signal, and stays in the queue until it is
 * marked used or pushed out by newer ones.
 */
#include <Signalry/MidiEvent.h>
#include <Signalry/MidiIO.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <vector>

using Basalt::Trace;
using Signalry::MidiEvent;
using Signalry::MidiIO;

TEST(MidiEvent, ShortMessageOnlyForCompleteChannelMessages)
{
    struct Case
    {
        std::vector<std::uint8_t> bytes;
        bool isShort;
        std::uint8_t status, data1, data2;
    };
    // The high half of the status byte selects the kind: 0x8 to 0xE are channel messages, of which
    // 0xC and 0xD carry one data byte and the others two. A missing second data byte reads as 0.
    const Case cases[] = {
        {{0x93, 0x3C, 0x7F}, true, 0x93, 0x3C, 0x7F},
        {{0x80, 0x40, 0x40}, true, 0x80, 0x40, 0x40},
        {{0xE0, 0x00, 0x40, 0x99}, true, 0xE0, 0x00, 0x40}, // trailing byte ignored
        {{0xC5, 0x10}, true, 0xC5, 0x10, 0x00}, // program change: one data byte
        {{0xD2, 0x33}, true, 0xD2, 0x33, 0x00}, // channel pressure
        {{0x90, 0x3C}, false, 0, 0, 0}, // cut short
        {{0xC0}, false, 0, 0, 0},
        {{0x3C, 0x40}, false, 0, 0, 0}, // running status without its status byte
        {{0xF8}, false, 0, 0, 0}, // clock
        {{0xF0, 0x7E, 0x7F, 0xF7}, false, 0, 0, 0},
        {{}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto message = MidiEvent(c.bytes).shortMessage();
        ASSERT_EQ(message.has_value(), c.isShort) << "first byte " << (c.bytes.empty() ? -1 : c.bytes[0]);
        if (!message)
            continue;
        EXPECT_EQ(message->status, c.status);
        EXPECT_EQ(message->data1, c.data1);
        EXPECT_EQ(message->data2, c.data2);
    }
}

TEST(MidiIO, FedMessagesStayPendingUntilMarkedUsed)
{
    MidiIO io;
    int emitted = 0;
    // The slot runs inside receiveMessage, so the count is up to date without an event loop.
    QObject::connect(&io, &MidiIO::newMidiEvents, [&] { ++emitted; });

    io.receiveMessage({0x90, 60, 100});
    io.receiveMessage({0x80, 60, 0});
    io.receiveMessage({}); // nothing arrived: no event, no signal
    EXPECT_EQ(emitted, 2);

    auto events = io.pendingEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->bytes(), (std::vector<std::uint8_t>{0x90, 60, 100}));
    // The returned events are shared with the queue: marking one here removes it from the next
    // answer.
    events[0]->markUsed();

    events = io.pendingEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->bytes()[0], 0x80);
    events[0]->markUsed();
    EXPECT_TRUE(io.pendingEvents().empty());
}

TEST(MidiIO, UnusedEventsAreBoundedAndTheOldestDropped)
{
    KorvTest::TraceCapture capture;
    MidiIO io;
    // The two data bytes encode the loop number as data1 + 128 * data2, so each event shows when
    // it was sent.
    for (int i = 0; i < MidiIO::maxPendingEvents + 2; ++i)
        io.receiveMessage({0x90, std::uint8_t(i % 128), std::uint8_t(i / 128)});

    const auto events = io.pendingEvents();
    ASSERT_EQ(events.size(), size_t(MidiIO::maxPendingEvents));
    // 4098 events were sent and 4096 are kept; numbers 0 and 1 are gone, so number 2 comes first.
    EXPECT_EQ(events.front()->bytes(), (std::vector<std::uint8_t>{0x90, 2, 0}));
    // Two events were dropped, but the warning must appear only once.
    EXPECT_EQ(capture.count(Trace::Warning, "MidiIO::receiveMessage # More than 4096 events"), 1)
        << capture.dump().constData();
}

TEST(MidiIO, OpeningAMissingPortOpensNothingAndSaysSo)
{
    KorvTest::TraceCapture capture;
    MidiIO io;
    EXPECT_FALSE(io.open("no port has this name 0x5e17"));
    EXPECT_FALSE(io.isOpen());
    EXPECT_TRUE(io.portName().isEmpty());
    // Either an Info trace of the class or a Warning from open will do, but silence will not.
    EXPECT_GE(capture.count(Trace::Info, "MidiIO::") + capture.count(Trace::Warning, "MidiIO::open #"), 1)
        << capture.dump().constData();
}
