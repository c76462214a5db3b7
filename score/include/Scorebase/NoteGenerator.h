#pragma once

#include <Scorebase/NoteGeneratorId.h>
#include <Scorebase/scorebase_export.h>

#include <memory>

class QJsonObject;
class QString;

namespace Voicebook {
class InstrumentId;
}

namespace Scorebase {

// Makes the notes of a generated melody: create one by its type, configure it from a JSON object,
// then take as many notes as needed. A generator belongs to one thread.
class SCOREBASE_EXPORT NoteGenerator
{
public:
    virtual ~NoteGenerator();

    // "fixed-notes" gives a NoteGeneratorFixedNotes; any other type is traced and gives null.
    [[nodiscard]] static std::shared_ptr<NoteGenerator> create(const NoteGeneratorId& type);

    // The next MIDI note number, or -1 when the generator has no notes to give.
    virtual int nextNote() = 0;
    // False, with a trace, when the generator is not usable as configured. directory is where files the settings
    // name are looked for; transpose (semitones) applies to notes taken from a score.
    [[nodiscard]] virtual bool configure(
        const QString& directory, const QJsonObject& json, const Voicebook::InstrumentId& instrument, int transpose)
        = 0;

protected:
    NoteGenerator() = default;
    NoteGenerator(const NoteGenerator&) = default;
    NoteGenerator& operator=(const NoteGenerator&) = default;
};

} // namespace Scorebase
