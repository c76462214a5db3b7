#include <Playfield/GameSynthesis.h>

#include <Toneforge/InstrumentDB.h>
#include <Toneforge/SoundDefinitions.h>
#include <Voicebook/Instruments.h>

#include <gtest/gtest.h>

using Playfield::GameSynthesis;
using Voicebook::Instruments;

TEST(GameSynthesis, FilesTheDefaultInstrumentsOnceAndKeepsThem)
{
    const auto database = GameSynthesis::prepare();
    ASSERT_TRUE(database);
    EXPECT_EQ(GameSynthesis::prepare(), database);
    EXPECT_EQ(Toneforge::InstrumentDB::instance(), database);
    for (const auto* id : {&Toneforge::SoundDefinitions::pianoId(), &Toneforge::SoundDefinitions::violinId(),
             &Toneforge::SoundDefinitions::violaId(), &GameSynthesis::clickInstrumentId()}) {
        SCOPED_TRACE(id->c_str());
        EXPECT_TRUE(database->hasInstrument(*id));
        EXPECT_TRUE(database->instrument(*id));
    }
    EXPECT_EQ(GameSynthesis::defaultClickInstrument(), GameSynthesis::clickInstrumentId());
}

TEST(GameSynthesis, DemoInstrumentByPlayerInstrument)
{
    struct Case
    {
        const Voicebook::InstrumentId& player;
        const Toneforge::InstrumentDefinitionId& demo;
    };
    const Case cases[] = {
        {Instruments::violaId(), Toneforge::SoundDefinitions::violaId()},
        {Instruments::celloId(), Toneforge::SoundDefinitions::violaId()},
        {Instruments::pianoId(), Toneforge::SoundDefinitions::pianoId()},
        {Instruments::acousticGuitarId(), Toneforge::SoundDefinitions::pianoId()},
        {Instruments::classicalGuitarId(), Toneforge::SoundDefinitions::pianoId()},
        {Instruments::violinId(), Toneforge::SoundDefinitions::violinId()},
        {Instruments::fluteId(), Toneforge::SoundDefinitions::violinId()},
        {Voicebook::InstrumentId(), Toneforge::SoundDefinitions::violinId()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player.c_str());
        EXPECT_STREQ(GameSynthesis::defaultDemoInstrument(c.player).c_str(), c.demo.c_str());
    }
}
