#pragma once

// The graph writing its mono output to a file, alone or with the second example instrument playing in
// it: the layer types' and the editors' tests hear through it what a sound or an edit does.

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

namespace TimbrekitTest {

// The graph with a pumped offline driver whose mono output goes to a file in a directory of its own.
class GraphToMonoFile : public AudioweaveTest::PumpedGraph
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        Audioweave::OfflineDriver::Settings settings;
        settings.outputPath = directory.filePath("graph.wav");
        settings.outputChannels = 1;
        startGraph(settings);
    }

    // Stops the driver, so the file is complete, and reads it back.
    std::vector<float> output()
    {
        m_network->stopDriver();
        return Signalry::AudioFileInputUtil::readMonoFile(directory.filePath("graph.wav"), nullptr, false);
    }

    QTemporaryDir directory;
    // The instrument database lives while somebody holds it; each test starts with a fresh one.
    std::shared_ptr<Toneforge::InstrumentDB> database = Toneforge::InstrumentDB::instance();
};

// The second example instrument playing in that graph.
class ExampleInTheGraph : public GraphToMonoFile
{
protected:
    void SetUp() override
    {
        GraphToMonoFile::SetUp();
        if (HasFatalFailure())
            return;
        module = Timbrekit::SynthesisExamples::addSynth(m_network, Timbrekit::SynthesisExamples::BasicTestInstrument2);
        ASSERT_TRUE(module);
        runBlocks(1);
        definition = module->synthesizer()->instrument(0)->sound(0)->definition();
        ASSERT_TRUE(definition);
    }

    std::shared_ptr<Toneforge::SynthesizerAudioweaveModule> module;
    std::shared_ptr<Toneforge::SoundDefinition> definition;
};

} // namespace TimbrekitTest
