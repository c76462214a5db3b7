#pragma once

#include <Voicebook/InstrumentId.h>

#include <QString>

namespace Scorebase {

// The known instrument a part or instrument name stands for ("Violin I" is the violin, "Violoncello"
// the cello, "Acoustic Guitar" the acoustic guitar); an empty id when the name names none of them.
Voicebook::InstrumentId knownInstrumentForName(const QString& name);

} // namespace Scorebase
