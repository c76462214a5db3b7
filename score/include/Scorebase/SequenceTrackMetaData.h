#pragma once

#include <Scorebase/Clef.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/SongTime.h>
#include <Scorebase/scorebase_export.h>
#include <Toneforge/InstrumentDefinitionId.h>
#include <Voicebook/InstrumentId.h>

#include <QMap>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Wirepack {
class ReadStream;
class WriteStream;
} // namespace Wirepack

namespace Scorebase {

class TrackMetaDOMNodes;

// What a track knows of its part: the staffs with their line counts and the clefs that take effect on
// them over time, the part's name and abbreviation, the instrument it is written for, the synthesizer
// instrument that plays it, whether support lines are shown, and the link to the part's entry in a
// kept MusicXML document.
//
// A part has 1 to maxStaffCount staffs, numbered from 0 here. A staff number outside that range, from
// a score, a byte stream or a call, is traced and refused, never used.
class SCOREBASE_EXPORT SequenceTrack::MetaData
{
public:
    static constexpr int maxStaffCount = 16;

    struct SCOREBASE_EXPORT ClefItem
    {
        ClefItem(Clef clef = ClefNone, int line = 0);
        // Treble on line 3.
        static ClefItem defaultGClef();

        bool operator==(const ClefItem& other) const = default;

        Clef clef;
        // The staff line of the clef sign, as MusicXML gives it.
        int32_t line;
    };

    struct SCOREBASE_EXPORT StaffInfo
    {
        // The clef in force at the time: the entry at or before it, the first entry before every
        // entry; none, with a trace, for a staff without clefs.
        Clef clef(const SongTime& time) const;
        // Treble without entries.
        Clef firstClef() const;

        // A clef at a time read() refuses is left out, with a warning, so the staff always reads back.
        void write(Wirepack::WriteStream& stream) const;
        // False, with the staff unchanged, when a clef entry is cut off or its time is not one of the
        // song's (traced): a bar from 0 to SongTime::maxBar at a finite position from 0.
        [[nodiscard]] bool read(Wirepack::ReadStream& stream);

        bool operator==(const StaffInfo& other) const = default;

        int32_t lineCount = 5;
        // Keyed by the time at which each clef takes effect.
        QMap<SongTime, ClefItem> clefs;
    };

    MetaData();
    // Every field; a copy of a linked metadata gets its own link to the same document element.
    MetaData(const MetaData& other);
    MetaData& operator=(const MetaData& other);
    ~MetaData();

    // Name, abbreviation, synthesizer instrument and staffs; not the instrument, the support-line
    // switch or the document link.
    bool operator==(const MetaData& other) const;

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    const QString& abbreviation() const { return m_abbreviation; }
    void setAbbreviation(const QString& abbreviation) { m_abbreviation = abbreviation; }
    const Voicebook::InstrumentId& instrumentId() const { return m_instrumentId; }
    void setInstrumentId(const Voicebook::InstrumentId& id) { m_instrumentId = id; }
    const Toneforge::InstrumentDefinitionId& synthInstrumentId() const { return m_synthInstrumentId; }
    void setSynthInstrumentId(const Toneforge::InstrumentDefinitionId& id) { m_synthInstrumentId = id; }

    bool enableSupportLines() const { return m_enableSupportLines; }
    // With updateDocument the document's part entry follows the switch.
    void setEnableSupportLines(bool enable, bool updateDocument);
    // Made empty on first request.
    TrackMetaDOMNodes& domNodes();

    int staffCount() const;
    // The staff's entry, the list grown to it with five-line staffs without clefs; null, with a
    // trace, for a staff outside 0 to maxStaffCount - 1.
    [[nodiscard]] StaffInfo* ensureStaff(int staff);
    // Staff numbers below staffCount() only; others are traced and change nothing.
    void eraseStaff(size_t staff);
    // 5, with a trace, for a staff that does not exist.
    int staffLineCount(int staff) const;
    void setStaffLineCount(int staff, int lines);
    // Replaces the staff's clef at the same time.
    void addClef(int staff, const SongTime& time, Clef clef, int line);
    // Treble for a staff that does not exist.
    Clef clef(const SongTime& time, int staff) const;
    // Every staff gets a clef at the song's start: the first staff a treble clef when it has none, the
    // others the first staff's.
    void ensureClefs();
    // Drops every staff but the one, which becomes staff 0. False, with a trace, for a staff that
    // does not exist.
    [[nodiscard]] bool keepOnlyStaff(int staff);

    void write(Wirepack::WriteStream& stream) const;
    // False when the staffs, the name, the abbreviation or the synthesizer instrument do not read;
    // more staffs than maxStaffCount or than the stream holds are traced. What was read before a
    // failure stays.
    [[nodiscard]] bool read(Wirepack::ReadStream& stream);

private:
    [[nodiscard]] static bool isStaffInRange(int staff, const char* function);

    std::vector<StaffInfo> m_staffs;
    QString m_name;
    QString m_abbreviation;
    Voicebook::InstrumentId m_instrumentId;
    Toneforge::InstrumentDefinitionId m_synthInstrumentId;
    bool m_enableSupportLines = true;
    std::shared_ptr<TrackMetaDOMNodes> m_domNodes;
};

} // namespace Scorebase
