/*
 * Starts the network with a real sound card driver and accepts either outcome. If the card opens,
 * the negotiated format is checked and the driver stopped; if not, the refusal must be traced and
 * a module added afterwards must have its future completed with false.
 */
#include <AudioweaveTest/GraphTestSupport.h>

#include <Audioweave/DSPNetwork.h>
#include <Audioweave/RtAudioDriver.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

using Audioweave::DSPNetwork;
using Audioweave::RtAudioDriver;

// Machines without a sound card (CI) must get a traced refusal, never a crash or a hang; with one,
// the stream opens at the graph's rate.
TEST(RtAudioDriver, OpensTheSoundCardOrRefusesWithATrace)
{
    KorvTest::TraceCapture capture;
    auto driver = std::make_shared<RtAudioDriver>();
    auto network = DSPNetwork::instance();
    if (!network->startDriver(driver)) {
        EXPECT_TRUE(capture.contains(Basalt::Trace::Error, "RtAudioDriver::open #")) << capture.dump().constData();
        EXPECT_TRUE(capture.contains(Basalt::Trace::Error, "The rtaudio driver could not be opened"));
        EXPECT_EQ(network->driver(), nullptr);
        // Declared before the item because the probe writes to it when destroyed: locals go in
        // reverse order, so the item's reference is dropped while the journal still exists.
        AudioweaveTest::Journal journal;
        DSPNetwork::Item item(true);
        item.setModule(std::make_shared<AudioweaveTest::ProbeModule>("unheard", &journal));
        QFuture<bool> future = network->addModule(item);
        future.waitForFinished();
        EXPECT_FALSE(future.result()) << "the game learns that there is no sound";
        EXPECT_TRUE(network->waitForChanges(AudioweaveTest::settleTimeoutMilliseconds))
            << "the worker let go of the module before the journal goes";
        return;
    }
    EXPECT_EQ(driver->format().sampleRate, 44100);
    EXPECT_GE(driver->format().outputChannels, 1);
    network->stopDriver();
}
