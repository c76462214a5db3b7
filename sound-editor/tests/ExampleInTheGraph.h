#pragma once

// The second example instrument in the graph with a pumped offline driver whose mono output goes to a
// file: the editors' tests hear through it what an edit changes in a playing sound.

#include <AudioweaveTest/GraphTestSupport.h>

#include <Timbrekit/SynthesisExamples.h>

#include <Toneforge/Instrument.h>
#include <Toneforge/InstrumentDB.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>
#include <Toneforge/Synthesizer.h>
#include <Toneforge/SynthesizerAudioweaveModule.h>

#include <Signalry/AudioFileInputUtil.h>

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace EditorTest {

class ExampleInTheGraph : public AudioweaveTest::PumpedGraph
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        Audioweave::OfflineDriver::Settings settings;
        settings.outputPath = directory.filePath("graph.wav");
        settings.outputChannels = 1;
        startGraph(settings);
        module = Timbrekit::SynthesisExamples::addSynth(m_network, Timbrekit::SynthesisExamples::BasicTestInstrument2);
        ASSERT_TRUE(module);
        runBlocks(1);
        definition = module->synthesizer()->instrument(0)->sound(0)->definition();
        ASSERT_TRUE(definition);
    }

    std::vector<float> output()
    {
        m_network->stopDriver();
        return Signalry::AudioFileInputUtil::readMonoFile(directory.filePath("graph.wav"), nullptr, false);
    }

    QTemporaryDir directory;
    std::shared_ptr<Toneforge::InstrumentDB> database = Toneforge::InstrumentDB::instance();
    std::shared_ptr<Toneforge::SynthesizerAudioweaveModule> module;
    std::shared_ptr<Toneforge::SoundDefinition> definition;
};

} // namespace EditorTest
