/*
 * Declares a variant of Notes that handles the matcher's four reports itself, while registration
 * through prepare, the quality calculation and the private pitch counters stay in the base.
 */
#pragma once

#include <Tunetrail/Notes.h>

namespace Tunetrail {

// The note rater of the follow-click game.
class TUNETRAIL_EXPORT NotesFollowClick : public Notes
{
public:
    void noteOn(int noteIndex, float timeOffset, float frequency, float expectedFrequency, bool lenient) override;
    void tremolo(int noteIndex, float frequency, float expectedFrequency, float extraValue) override;
    void pitch(int noteIndex, float frequency, float expectedFrequency, float weight) override;
    void missedNote(int noteIndex) override;
};

} // namespace Tunetrail
