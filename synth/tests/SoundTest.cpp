/*
 * Checks sounds, which play notes on a fixed set of voices, and instruments, which choose a sound
 * for each note. Notes go in through noteOn and noteOff, prepareForCycle brings the voices up to
 * date with the definition's layer stack, and synthesizeOneSample is then called for each sample
 * of the cycle. A sound shares its definition's mutex, so an editor thread can change the stack
 * while notes play. An instrument also keeps a list of sounding notes, which leads a note-off to
 * the sound that took the note.
 */
#include <ToneforgeTest/PartialsLayer.h>

#include <Toneforge/Context.h>
#include <Toneforge/Instrument.h>
#include <Toneforge/MonoSpace.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>
#include <Toneforge/SoundDefinitions.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <QRecursiveMutex>

#include <atomic>
#include <cstdio>
#include <set>
#include <thread>

using namespace Toneforge;
using Basalt::Trace;
using TestLayers::PartialsLayer;
using Voicebook::Technique;

namespace {

// A definition with one partials layer and a sound made from it, prepared and ready for notes.
// Tests reach the layer's counters, switches and probe through the layer member, and change the
// stack through the definition.
struct PlayableSound
{
    explicit PlayableSound(int polyphony = 2, std::vector<TestLayers::Partial> partials = {{1.0f, 0.5f}})
        : layer(TestLayers::makePartials(std::move(partials)))
    {
        definition->addLayerToBack(layer);
        sound = definition->createSound(polyphony);
        // Has to come before prepareForOperation, which is handed this context. Eight samples keep
        // a cycle short.
        context.setSamplesPerCycle(8);
        sound->prepareForOperation(context);
    }

    // One cycle; the sum of frame[0] over its samples.
    float cycle()
    {
        // Changes to the layer stack and finished notes take effect here, so it has to run before
        // the samples of the cycle.
        sound->prepareForCycle(context);
        float sum = 0.0f;
        for (int i = 0; i < context.samplesPerCycle(); ++i) {
            // Cleared for each sample, because the sound leaves what is already in the frame in
            // place. The absolute values are summed so that the two halves of a wave cannot cancel
            // out to silence.
            float frame[2] = {0.0f, 0.0f};
            sound->synthesizeOneSample(frame, context);
            sum += std::fabs(frame[0]);
        }
        return sum;
    }

    // Held by a shared pointer because a definition without one refuses layers and sounds. As a
    // member initializer it is in place before the constructor body adds the layer.
    std::shared_ptr<SoundDefinition> definition = std::make_shared<SoundDefinition>();
    std::shared_ptr<PartialsLayer::Definition> layer;
    std::shared_ptr<Sound> sound;
    Context context;
};

NoteOn noteOn(int key, Technique technique = Technique::none)
{
    NoteOn event(0, key, 1.0f, 1.0f);
    event.expression().technique = technique;
    return event;
}

// The sound is returned without prepareForOperation, which is enough for counting voices and
// choosing sounds. A test that wants audible output has to prepare it first, as an instrument does
// for its sounds.
std::shared_ptr<Sound> soundWith(Expression expression, const char* id = "test-instrument", int polyphony = 2)
{
    auto definition = std::make_shared<SoundDefinition>();
    definition->setExpression(expression);
    definition->setInstrumentId(InstrumentDefinitionId(id));
    definition->addLayerToBack(TestLayers::makePartials({{1.0f, 0.5f}}));
    return definition->createSound(polyphony);
}

// Leaves the other fields at their defaults, so that the technique alone tells such sounds apart.
Expression withTechnique(Technique technique)
{
    Expression expression;
    expression.technique = technique;
    return expression;
}

// An instrument with a pizz and an arco sound of two voices each.
class PizzArcoInstrument : public ::testing::Test
{
protected:
    // The sounds are members with initializers, so they exist by the time this body runs. Each
    // test gets a new fixture and starts with both sounds' voices free.
    PizzArcoInstrument()
    {
        instrument.addSound(pizz);
        instrument.addSound(arco);
    }

    Instrument instrument;
    const std::shared_ptr<Sound> pizz = soundWith(withTechnique(Technique::pizz));
    const std::shared_ptr<Sound> arco = soundWith(withTechnique(Technique::arco));
    const Context context;
};

} // namespace

TEST(Sound, EveryVoiceGetsLayerObjectsOfItsOwn)
{
    PlayableSound playable(3);
    ASSERT_EQ(playable.sound->voiceCount(), 3);
    std::set<const Layer*> layers;
    EXPECT_TRUE(playable.sound->activeVoices().empty());
    for (int key = 60; key < 63; ++key)
        playable.sound->noteOn(noteOn(key), playable.context);
    for (Voice* voice : playable.sound->activeVoices()) {
        ASSERT_EQ(voice->layers().size(), 1u);
        // A set drops duplicates, so three entries for three voices prove that no layer object is
        // shared.
        layers.insert(voice->layers()[0].get());
    }
    EXPECT_EQ(layers.size(), 3u);
    EXPECT_TRUE(std::dynamic_pointer_cast<MonoSpace>(playable.sound->spaceEngine()));
    EXPECT_EQ(playable.sound->mutex(), playable.definition->mutex());
    // One call per voice, made by prepareForOperation in the PlayableSound constructor.
    EXPECT_EQ(playable.layer->preparations, 3);
}

TEST(Sound, NoteBeyondThePolyphonyIsDroppedWithoutStealing)
{
    PlayableSound playable(2);
    KorvTest::TraceCapture capture;
    playable.sound->noteOn(noteOn(60), playable.context);
    playable.sound->noteOn(noteOn(64), playable.context);
    playable.sound->noteOn(noteOn(67), playable.context);
    EXPECT_TRUE(capture.contains(Trace::Error, "Sound::noteOn # Out of polyphony"));
    // Key 64 is E4, the second note, which still found a voice.
    EXPECT_TRUE(capture.contains(Trace::Debug, "Sound::noteOn # E4"));
    const std::vector<Voice*> active = playable.sound->activeVoices();
    ASSERT_EQ(active.size(), 2u);
    // The notes already sounding keep their voices and their order; key 67 is the one that is
    // lost.
    EXPECT_EQ(active[0]->key(), 60);
    EXPECT_EQ(active[1]->key(), 64);
    EXPECT_EQ(playable.sound->countFreeVoices(), 0);
}

TEST(Sound, NoteOffGoesToTheFirstUnreleasedVoiceOfTheKey)
{
    PlayableSound playable(3);
    // Keeps released voices active. If they finished at once, the first voice would be gone and
    // the second note-off could not show that released voices are passed over.
    playable.layer->finishOnNoteOff = false;
    playable.sound->noteOn(noteOn(60), playable.context);
    playable.sound->noteOn(noteOn(60), playable.context);
    playable.sound->noteOff(NoteOff(0, 60, 0.0f), playable.context);
    std::vector<Voice*> active = playable.sound->activeVoices();
    ASSERT_EQ(active.size(), 2u);
    EXPECT_TRUE(active[0]->hasOffEvent());
    EXPECT_FALSE(active[1]->hasOffEvent());
    playable.sound->noteOff(NoteOff(0, 60, 0.0f), playable.context);
    EXPECT_TRUE(active[1]->hasOffEvent());
    playable.sound->noteOff(NoteOff(0, 60, 0.0f), playable.context); // none left: ignored
    EXPECT_EQ(playable.layer->noteOffs, 2);
}

TEST(Sound, ChangingTheLayerStackRebuildsTheVoicesAtTheNextCycle)
{
    for (bool removing : {false, true}) {
        PlayableSound playable(2);
        auto extra = std::make_shared<TestLayers::GainLayer::Definition>();
        // Brings the stack to two layers, so that one run can take a layer away and the other can
        // add one. The cycle after it lets the sound take up this stack before the note starts.
        playable.definition->addLayerToBack(extra);
        playable.cycle();
        playable.sound->noteOn(noteOn(69), playable.context);
        EXPECT_GT(playable.cycle(), 0.0f);

        if (removing)
            playable.definition->removeLayer(extra);
        else
            playable.definition->addLayerToBack(std::make_shared<TestLayers::GainLayer::Definition>());
        // The rebuild replaces the voices, and the note held by an old voice goes with it.
        EXPECT_EQ(playable.cycle(), 0.0f) << removing; // the note has stopped
        EXPECT_FALSE(playable.sound->hasVoicesToPlay());
        ASSERT_EQ(playable.sound->voiceCount(), 2);
        const size_t layersPerVoice = removing ? 1 : 3;
        playable.sound->noteOn(noteOn(69), playable.context);
        EXPECT_EQ(playable.sound->activeVoices()[0]->layers().size(), layersPerVoice);
        // The new voices sound without another prepareForOperation from the test, so the rebuild
        // has to leave them ready to play.
        EXPECT_GT(playable.cycle(), 0.0f);
    }
}

TEST(Sound, ANoteStruckRightAfterAStackChangeSounds)
{
    // An editor changes the stack and the player strikes a key before the next cycle: the note goes
    // to a voice of the new stack, not to one the cycle's rebuild throws away.
    PlayableSound playable(2);
    playable.cycle();
    playable.definition->addLayerToBack(std::make_shared<TestLayers::GainLayer::Definition>());
    playable.sound->noteOn(noteOn(69), playable.context);
    EXPECT_GT(playable.cycle(), 0.0f);
    ASSERT_EQ(playable.sound->activeVoices().size(), 1u);
    // Two layers show that the note sits on a voice of the changed stack: the original partials
    // layer and the added gain layer.
    EXPECT_EQ(playable.sound->activeVoices()[0]->layers().size(), 2u);
}

TEST(Sound, AllNotesOffSilencesTheNextSample)
{
    PlayableSound playable(2);
    playable.sound->noteOn(noteOn(69), playable.context);
    playable.sound->noteOn(noteOn(72), playable.context);
    playable.cycle();
    playable.sound->allNotesOff();
    EXPECT_TRUE(playable.sound->hasVoicesToPlay()); // until the next cycle
    // A value other than zero shows both that the silenced voices add nothing and that the sound
    // does not clear what is already in the frame.
    float frame[2] = {0.25f, 0.0f};
    playable.sound->synthesizeOneSample(frame, playable.context);
    EXPECT_EQ(frame[0], 0.25f);
    // The voices are free as soon as that sample is done, although the play list was still filled
    // before it and no new cycle has begun.
    EXPECT_EQ(playable.sound->countFreeVoices(), 2);
}

TEST(Sound, VoiceWhoseSumLeavesTheFloatRangeIsSilencedWithOneTrace)
{
    // Finite partials near the float maximum: their sum is infinite within the first cycles.
    PlayableSound playable(1, {{1.0f, 3.0e38f}, {1.0f, 3.0e38f}, {1.0f, 3.0e38f}});
    KorvTest::TraceCapture traces;
    playable.sound->noteOn(noteOn(69), playable.context);
    for (int cycle = 0; cycle < 50; ++cycle) {
        playable.sound->prepareForCycle(playable.context);
        for (int i = 0; i < playable.context.samplesPerCycle(); ++i) {
            float frame[2] = {0.0f, 0.0f};
            playable.sound->synthesizeOneSample(frame, playable.context);
            // Checked on each sample, since a single infinite value in the frame would go on into
            // whatever is mixed after it.
            ASSERT_TRUE(std::isfinite(frame[0])) << cycle << " " << i;
        }
    }
    EXPECT_EQ(playable.sound->countFreeVoices(), 1);
    // Exactly one trace for the whole run: the voice is taken out when the overflow is found, so
    // later samples do not report it again.
    EXPECT_EQ(traces.count(Trace::Error, "Sound::silenceNonFiniteVoice # Key 69"), 1) << traces.dump().constData();
}

TEST(Sound, VoiceFinishedByItsLayerLeavesThePlayList)
{
    PlayableSound playable(2);
    playable.sound->noteOn(noteOn(69), playable.context);
    playable.sound->noteOn(noteOn(72), playable.context);
    playable.cycle();
    ASSERT_EQ(playable.sound->voicesToPlay().size(), 2u);
    playable.sound->noteOff(NoteOff(0, 69, 0.0f), playable.context); // the test layer finishes at once
    // The play list is brought up to date at the start of a cycle, so the finished voice drops out
    // here.
    playable.cycle();
    ASSERT_EQ(playable.sound->voicesToPlay().size(), 1u);
    EXPECT_EQ(playable.sound->voicesToPlay()[0]->key(), 72);
}

TEST(Sound, LayersRunUnderTheDefinitionMutex)
{
    PlayableSound playable(1);
    std::vector<std::string> heldIn;
    const std::shared_ptr<QRecursiveMutex> mutex = playable.definition->mutex();
    // The layer calls the probe from inside its callbacks. The mutex is recursive, so the calling
    // thread could lock it again and learn nothing; a second thread fails in tryLock exactly when
    // somebody holds the mutex. Joining before taken is read keeps the two threads apart.
    playable.layer->probe = [&](const char* callback) {
        bool taken = true;
        std::thread other([&] {
            taken = mutex->tryLock();
            if (taken)
                mutex->unlock();
        });
        other.join();
        if (!taken)
            heldIn.push_back(callback);
    };
    // The constructor made this call before the probe was set, so it is repeated to have it
    // recorded.
    playable.sound->prepareForOperation(playable.context);
    playable.sound->noteOn(noteOn(69), playable.context);
    playable.sound->prepareForCycle(playable.context);
    playable.sound->noteOff(NoteOff(0, 69, 0.0f), playable.context);
    playable.sound->control(noteOn(70), playable.context);
    // With one voice and one layer each call is listed once. The last entry comes from control,
    // which passes a note-on event to the layer as a note-on.
    EXPECT_EQ(heldIn, (std::vector<std::string>{"prepareForOperation", "noteOn", "update", "noteOff", "noteOn"}));
}

TEST(Sound, SpaceEngineSettersAndGain)
{
    PlayableSound playable(1);
    playable.sound->setSpaceEngineStereo(0.0f);
    playable.sound->setSpaceEngineGain(0.25f);
    EXPECT_EQ(playable.sound->spaceEngine()->gain(), 0.25f);
    // Without a space engine the gain setter has to report an error and return, not follow the
    // null pointer.
    playable.sound->setSpaceEngine(nullptr);
    KorvTest::TraceCapture capture;
    playable.sound->setSpaceEngineGain(0.5f);
    EXPECT_TRUE(capture.contains(Trace::Error, "Sound::setSpaceEngineGain # No space engine, for adjusting gain"));
}

TEST(Sound, DumpInfoListsTheActiveVoices)
{
    PlayableSound playable(2);
    playable.sound->noteOn(noteOn(69), playable.context);
    char* text = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&text, &size);
    playable.sound->dumpInfo(file);
    // The buffer and size of open_memstream are settled only once the stream is flushed or closed.
    // The text is copied into the QByteArray before free, because the caller owns the buffer.
    fclose(file);
    const QByteArray dump(text, int(size));
    free(text);
    EXPECT_TRUE(dump.startsWith("        Sound\n        Voice: "));
    EXPECT_TRUE(dump.endsWith(" 69 440.00Hz\n"));
}

TEST(Instrument, NoteGoesToTheSoundWhoseExpressionFitsBest)
{
    struct Case
    {
        const char* name;
        const char* instrumentId;
        std::vector<Expression> sounds;
        Expression note;
        // Index of the sound that should take the note, or size_t(-1) when none should.
        size_t expected;
    };
    Expression pizzOnString2 = withTechnique(Technique::pizz);
    pizzOnString2.string = Expression::String(2);
    // Its technique matches none of the sounds it is played on, so these cases test the fallback
    // and not a direct match.
    Expression articulated = withTechnique(Technique::ricochet);
    articulated.articulation = 0xE4A0;
    articulated.string = Expression::String(3);
    articulated.harmonic = 2;
    // Leaves none of the four fields unset. With the harmonic back at 0, oneUnset has one open
    // field, which is enough for the piano to accept it.
    Expression fullySet = withTechnique(Technique::plucked);
    fullySet.articulation = 1;
    fullySet.string = Expression::String(1);
    fullySet.harmonic = 1;
    Expression oneUnset = fullySet;
    oneUnset.harmonic = 0;
    const char* violin = SoundDefinitions::violinId().c_str();
    const char* piano = SoundDefinitions::pianoId().c_str();
    // The instrument id changes the outcome for the same sounds and note: the violin takes the
    // arco sound at index 1, the piano the sound with nothing set at index 2.
    const Case cases[] = {
        {"pizz scores 4 against 3", "x", {withTechnique(Technique::arco), withTechnique(Technique::pizz)},
            withTechnique(Technique::pizz), 1},
        {"a tie goes to the first", "x", {withTechnique(Technique::arco), withTechnique(Technique::pizz)},
            withTechnique(Technique::ricochet), 0},
        {"violin falls back to arco", violin, {pizzOnString2, withTechnique(Technique::arco), Expression()},
            articulated, 1},
        {"piano takes the most unset fields", piano, {pizzOnString2, withTechnique(Technique::arco), Expression()},
            articulated, 2},
        {"one unset field beats none", piano, {fullySet, oneUnset}, articulated, 1},
        {"only fully set sounds: none fits", piano, {fullySet}, articulated, size_t(-1)},
    };
    for (const Case& c : cases) {
        Instrument instrument;
        std::vector<std::shared_ptr<Sound>> sounds;
        for (const Expression& expression : c.sounds) {
            sounds.push_back(soundWith(expression, c.instrumentId));
            instrument.addSound(sounds.back());
        }
        KorvTest::TraceCapture capture;
        NoteOn event = noteOn(60);
        event.expression() = c.note;
        instrument.noteOn(event, Context());
        // Each sound has two voices, so the one that took the note has one left and the others
        // two. With size_t(-1) no index matches and both voices must be free everywhere.
        for (size_t i = 0; i < sounds.size(); ++i)
            EXPECT_EQ(sounds[i]->countFreeVoices(), i == c.expected ? 1 : 2) << c.name << " sound " << i;
        EXPECT_EQ(instrument.activeNotes().size(), c.expected == size_t(-1) ? 0u : 1u) << c.name;
        EXPECT_EQ(capture.contains(Trace::Error, "Instrument::noteOn # Could not find usable sound"),
            c.expected == size_t(-1))
            << c.name;
    }
}

TEST(Instrument, AddingAComparableSoundWarnsAndStillAddsIt)
{
    Instrument instrument;
    KorvTest::TraceCapture capture;
    instrument.addSound(soundWith(Expression()));
    EXPECT_TRUE(capture.contains(Trace::Warning, "Instrument::addSound # technique is undefined"));
    instrument.addSound(soundWith(withTechnique(Technique::arco)));
    EXPECT_TRUE(capture.contains(Trace::Debug, "Instrument::addSound # technique: arco"));
    // Has to be checked before the second arco sound is added, since the capture keeps its earlier
    // lines. An arco sound does not count as comparable to one without a technique.
    EXPECT_FALSE(capture.contains(Trace::Warning, "comparable"));
    instrument.addSound(soundWith(withTechnique(Technique::arco)));
    EXPECT_TRUE(capture.contains(Trace::Warning, "Instrument::addSound # There is an old sound with a comparable"));
    EXPECT_EQ(instrument.soundCount(), 3u);
}

TEST_F(PizzArcoInstrument, NoteOffReachesTheSoundThatTookTheNote)
{
    // The same key sounds in both, so the key alone cannot tell where a note-off belongs. The list
    // of sounding notes settles it: the oldest entry for the key goes first.
    instrument.noteOn(noteOn(60, Technique::pizz), context);
    instrument.noteOn(noteOn(60, Technique::arco), context);
    instrument.noteOff(NoteOff(0, 60, 0.0f), context);
    EXPECT_EQ(pizz->countFreeVoices(), 2); // the earlier note-on's sound
    EXPECT_EQ(arco->countFreeVoices(), 1);
    instrument.noteOff(NoteOff(0, 60, 0.0f), context);
    EXPECT_EQ(arco->countFreeVoices(), 2);
    EXPECT_TRUE(instrument.activeNotes().empty());
}

TEST_F(PizzArcoInstrument, AllNotesOffForgetsTheSoundingNotes)
{
    instrument.noteOn(noteOn(60, Technique::pizz), context);
    instrument.allNotesOff();
    EXPECT_TRUE(instrument.activeNotes().empty());
    // Free at once, with no sample or cycle in between.
    EXPECT_EQ(pizz->countFreeVoices(), 2);
    // A stale row would send this note-off to the pizz sound and leave the arco note sounding.
    instrument.noteOn(noteOn(60, Technique::arco), context);
    instrument.noteOff(NoteOff(0, 60, 0.0f), context);
    EXPECT_EQ(arco->countFreeVoices(), 2);
}

TEST(Instrument, NotesWithinThePolyphonyFindTheirRowsReady)
{
    // The rows are written on the audio thread: growing the list there would allocate.
    Instrument instrument;
    instrument.addSound(soundWith(withTechnique(Technique::arco), "first", 16));
    // Taken while the list is still empty. A non-null pointer shows that storage was set aside
    // when the sound was added, and the same address after 16 notes shows that it was not
    // reallocated.
    const Instrument::ActiveNote* rows = instrument.activeNotes().data();
    ASSERT_NE(rows, nullptr);
    Context context;
    for (int key = 60; key < 76; ++key)
        instrument.noteOn(noteOn(key, Technique::arco), context);
    EXPECT_EQ(instrument.activeNotes().size(), 16u);
    EXPECT_EQ(instrument.activeNotes().data(), rows);
}

TEST(Instrument, CountsAndIdComeFromItsSounds)
{
    Instrument empty;
    EXPECT_EQ(empty.totalVoiceCount(), 0);
    EXPECT_EQ(empty.countFreeVoices(), 0);
    EXPECT_TRUE(empty.instrumentId().isEmpty());
    EXPECT_FALSE(empty.hasVoicesToPlay());

    Instrument instrument;
    instrument.addSound(soundWith(withTechnique(Technique::arco), "first", 64));
    instrument.addSound(soundWith(withTechnique(Technique::pizz), "second", 16));
    // The smallest sound sets the figure, 16 out of 64 and 16, because a note may land on either
    // one. The free count follows the same way: the pizz sound has 15 left after its note.
    EXPECT_EQ(instrument.totalVoiceCount(), 16);
    EXPECT_STREQ(instrument.instrumentId().c_str(), "first");
    Context context;
    context.setSamplesPerCycle(4);
    // The sounds from soundWith are not prepared yet; the instrument passes the call on to them.
    instrument.prepareForOperation(context);
    instrument.noteOn(noteOn(60, Technique::pizz), context);
    EXPECT_EQ(instrument.countFreeVoices(), 15);
    instrument.prepareForCycle(context);
    EXPECT_TRUE(instrument.hasVoicesToPlay());
    // Not cleared between samples, so the four samples add up and the final check covers them
    // together.
    float frame[2] = {};
    for (int i = 0; i < 4; ++i)
        instrument.synthesizeOneSample(frame, context);
    EXPECT_NE(frame[0], 0.0f);

    char* text = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&text, &size);
    instrument.dumpInfo(file);
    fclose(file);
    const QByteArray dump(text, int(size));
    free(text);
    EXPECT_TRUE(dump.startsWith("  Instrument::dumpInfo # 2 sounds\n   Instrument::dumpInfo # sound first arco 2\n"
                                "    Instrument::dumpInfo # layer TestLayers::PartialsLayer::Definition\n"));
    EXPECT_TRUE(dump.endsWith("      Instrument::dumpInfo # Note number: 60\n"));
}

TEST(Sound, EditorThreadCanChangeTheStackWhileTheSoundPlays)
{
    PlayableSound playable(4, {{1.0f, 0.2f}, {2.0f, 0.1f}});
    // Atomic because the editor thread clears it while this thread polls it. The playing loop
    // therefore lasts as long as the edits do, whatever the speed of either thread.
    std::atomic<bool> editing{true};
    std::thread editor([&] {
        for (int i = 0; i < 200; ++i) {
            auto layer = std::make_shared<TestLayers::GainLayer::Definition>();
            // Inserting at the front and removing again changes the stack twice per pass, so the
            // playing thread may meet it with one layer or with two.
            playable.definition->addLayer(0, layer);
            playable.definition->removeLayer(layer);
        }
        editing = false;
    });
    int key = 40;
    while (editing) {
        playable.sound->noteOn(noteOn(key), playable.context);
        playable.cycle();
        // A rebuild may already have thrown the note's voice away, in which case the note-off
        // finds nothing and is ignored.
        playable.sound->noteOff(NoteOff(0, key, 0.0f), playable.context);
        key = key == 80 ? 40 : key + 1;
    }
    editor.join();
    // Lets the sound take up the final stack, as the last removal may have come after the loop's
    // last cycle.
    playable.cycle();
    // One layer from the constructor, then 200 additions and 200 removals: 1 + 400. A lost update
    // would leave the count short.
    EXPECT_EQ(playable.definition->generation(), 401u);
    EXPECT_EQ(playable.sound->voiceCount(), 4);
    playable.sound->noteOn(noteOn(60), playable.context);
    EXPECT_EQ(playable.sound->activeVoices()[0]->layers().size(), 1u);
}
