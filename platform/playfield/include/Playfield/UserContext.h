#pragma once

#include <Voicebook/InstrumentId.h>

namespace Playfield {

// What the frame knows of the player: the instrument chosen and how the player's position is shown
// (0 gradient only, 1 progress bar, 2 top indicator, 3 top and bottom indicators). A plain value.
class UserContext
{
public:
    int playerPositionDisplay() const { return m_playerPositionDisplay; }
    void setPlayerPositionDisplay(int display) { m_playerPositionDisplay = display; }
    const Voicebook::InstrumentId& instrument() const { return m_instrument; }
    void setInstrument(const Voicebook::InstrumentId& instrument) { m_instrument = instrument; }

private:
    int m_playerPositionDisplay = 0;
    Voicebook::InstrumentId m_instrument;
};

} // namespace Playfield
