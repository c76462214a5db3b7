#pragma once

#include <Scorebase/SequenceTrack.h>

#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>

#include <memory>
#include <vector>

namespace Scorebase {

class SequenceTrack::D
{
public:
    // An event started and not yet finished, with the time its whole duration ends: the time
    // structure does not change while the track plays, so the end is worked out once.
    struct ActiveEvent
    {
        std::shared_ptr<Event> event;
        SongTime end;
    };

    // A key the track has turned on and not yet off.
    struct SoundingNote
    {
        int channel;
        int key;
        float velocity;
    };

    // Room for this many active events and sounding notes is reserved when the track is made, so
    // that playing does not allocate.
    static constexpr size_t reservedPlaybackRoom = 128;

    explicit D(SequenceTrack* owner);

    void addSequenceEvent(std::shared_ptr<Event> event);
    void moveAllEventsToChannel(int target);
    void forNotesOnStaff(int staff, const std::function<void(NoteSequenceEvent&)>& change);
    void releaseSoundingNotes(Toneforge::SynthesizerBase& synthesizer);
    void write(Wirepack::WriteStream& stream) const;
    [[nodiscard]] bool read(Wirepack::ReadStream& stream);

    // True when every event's bar can move the bars; else the first that cannot is traced for the
    // caller, a "Class::function" name.
    [[nodiscard]] static bool barsCanMove(
        const std::vector<std::shared_ptr<Event>>& moved, int64_t bars, const char* caller);

    // Editing steps.
    void addLeadingRestsToFirstBar();
    void addPreRollBar(const SongTimeStructure& structure, int count);
    int removeRedundantClefs(int staff);
    [[nodiscard]] bool findSlurIndices(EventId first, EventId second, int& firstIndex, int& secondIndex) const;

    SequenceTrack* track;
    int channel = 0;
    std::vector<std::shared_ptr<Event>> events;
    std::vector<ActiveEvent> activeEvents;
    size_t cursor = 0;
    int lastActionIndex = -1;
    MetaData metaData;
    uint64_t idCounter = 0;
    std::shared_ptr<Toneforge::NoteOn> noteOnCommand;
    std::shared_ptr<Toneforge::NoteOff> noteOffCommand;
    std::vector<SoundingNote> soundingNotes;
};

} // namespace Scorebase
