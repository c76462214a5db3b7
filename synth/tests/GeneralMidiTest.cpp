/*
 * Checks the lookups between General MIDI program numbers, instrument ids, generic names and the
 * ids of the built-in sound definitions. Piano, violin and viola are the ones with a definition;
 * other inputs must give an empty id or NoProgram instead of a near match. Unsupported programs
 * must also leave an error in the trace, which a TraceCapture collects.
 */
#include <Toneforge/GeneralMidi.h>
#include <Toneforge/SoundDefinitions.h>

#include <KorvTest/TraceCapture.h>
#include <Voicebook/Instruments.h>

#include <QByteArray>

#include <gtest/gtest.h>

using Basalt::Trace;
using Toneforge::GeneralMidi;
using Toneforge::InstrumentDefinitionId;
using Toneforge::SoundDefinitions;
using Voicebook::Instruments;

TEST(SoundDefinitions, BuiltInIds)
{
    EXPECT_STREQ(SoundDefinitions::pianoId().c_str(), "com.korvale.default.piano");
    EXPECT_STREQ(SoundDefinitions::violaId().c_str(), "com.korvale.default.viola");
    EXPECT_STREQ(SoundDefinitions::violinId().c_str(), "com.korvale.default.violin");
    // The same address twice: the id is one lasting object, not a fresh copy per call.
    EXPECT_EQ(&SoundDefinitions::pianoId(), &SoundDefinitions::pianoId());

    EXPECT_TRUE(SoundDefinitions::isStringInstrument(SoundDefinitions::violaId()));
    // A newly built id matches too, so ids are compared by value and not by object.
    EXPECT_TRUE(SoundDefinitions::isStringInstrument(InstrumentDefinitionId("com.korvale.default.violin")));
    EXPECT_FALSE(SoundDefinitions::isStringInstrument(SoundDefinitions::pianoId()));
    EXPECT_FALSE(SoundDefinitions::isStringInstrument(InstrumentDefinitionId()));
}

TEST(SoundDefinitions, DefinitionForInstrument)
{
    EXPECT_EQ(SoundDefinitions::definitionIdForInstrument(Instruments::pianoId()), SoundDefinitions::pianoId());
    EXPECT_EQ(SoundDefinitions::definitionIdForInstrument(Instruments::violaId()), SoundDefinitions::violaId());
    EXPECT_EQ(SoundDefinitions::definitionIdForInstrument(Instruments::violinId()), SoundDefinitions::violinId());
    // The cello is a string instrument but has no built-in sound, so it gets the empty id just
    // like the flute.
    for (const Voicebook::InstrumentId& other :
        {Instruments::celloId(), Instruments::fluteId(), Voicebook::InstrumentId()})
        EXPECT_TRUE(SoundDefinitions::definitionIdForInstrument(other).isEmpty()) << other.c_str();
}

TEST(SoundDefinitions, DefinitionForGenericName)
{
    struct Case
    {
        const char* name;
        const char* id;
    };
    // Matching ignores case and finds a word inside a longer one: VIOLINO contains violin. Where
    // several fit, piano wins over viola and viola over violin. Keyboard shows that a related word
    // is not enough.
    const Case cases[] = {
        {"Violin I", "com.korvale.default.violin"},
        {"Viola", "com.korvale.default.viola"},
        {"VIOLINO", "com.korvale.default.violin"},
        {"Grand Piano", "com.korvale.default.piano"},
        {"Viola and Piano", "com.korvale.default.piano"}, // piano is looked for first
        {"Violas and violins", "com.korvale.default.viola"},
        {"Cello", ""},
        {"Keyboard", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(SoundDefinitions::definitionForGenericName(QByteArray(c.name)).c_str(), c.id) << c.name;
}

TEST(GeneralMidi, ProgramsToDefinitionsAndBack)
{
    struct Case
    {
        int program;
        InstrumentDefinitionId definition;
    };
    const Case cases[] = {
        {1, SoundDefinitions::pianoId()},
        {41, SoundDefinitions::violinId()},
        {42, SoundDefinitions::violaId()},
    };
    // Rows are checked in both directions, so the two mappings cannot drift apart unnoticed.
    for (const Case& c : cases) {
        EXPECT_EQ(GeneralMidi::programToSynthInstumentDefinitionId(GeneralMidi::Program(c.program)), c.definition);
        EXPECT_EQ(GeneralMidi::instrumentDefinitionIdToProgram(c.definition), c.program);
    }
    EXPECT_EQ(GeneralMidi::instrumentDefinitionIdToProgram(InstrumentDefinitionId()), GeneralMidi::NoProgram);
    // A well-formed but unknown id fares like the empty one.
    EXPECT_EQ(GeneralMidi::instrumentDefinitionIdToProgram(InstrumentDefinitionId("com.korvale.default.cello")),
        GeneralMidi::NoProgram);
}

TEST(GeneralMidi, UnsupportedProgramsTraceAndGiveEmptyIds)
{
    KorvTest::TraceCapture capture;
    // 43 and 2 lie right next to supported programs, 0 and -1 below the first one. Each must trace
    // its own number exactly once.
    for (int program : {43, 0, 2, -1}) {
        EXPECT_TRUE(GeneralMidi::programToSynthInstumentDefinitionId(GeneralMidi::Program(program)).isEmpty());
        EXPECT_EQ(capture.count(Trace::Error,
                      QByteArray("GeneralMidi::programToSynthInstumentDefinitionId # Unsupported program ")
                          + QByteArray::number(program)),
            1)
            << capture.dump().constData();
    }
    // This mapping covers a different set: the cello has an instrument id though no definition,
    // while the piano, which has a definition, is unsupported here and traces program 1.
    EXPECT_EQ(GeneralMidi::programToInstumentId(GeneralMidi::Cello), Instruments::celloId());
    EXPECT_EQ(GeneralMidi::programToInstumentId(GeneralMidi::Viola), Instruments::violaId());
    EXPECT_EQ(GeneralMidi::programToInstumentId(GeneralMidi::Violin), Instruments::violinId());
    EXPECT_TRUE(GeneralMidi::programToInstumentId(GeneralMidi::AcousticGrandPiano).isEmpty());
    EXPECT_TRUE(capture.contains(Trace::Error, "GeneralMidi::programToInstumentId # Unsupported program 1"));
}
