#pragma once

#include <Scorebase/TimeGenerator.h>
#include <Scorebase/TimeSignature.h>
#include <Scorebase/scorebase_export.h>

namespace Scorebase {

// Timings of a steady beat, one after another from the first bar to the end of the structure, each
// as long as the step between two of them. No timing begins outside the structure.
//
// Settings (JSON):
//   "division"        "halfs", "quarters", "eights", "sixteenths" or a whole number of notes per
//                     whole note from 1 to 16 in decimal digits (a JSON number is refused)
//   "time-signature"  beats and beat type split by "/" (default "4/4"); a bar must hold at least a
//                     sixteenth, and neither value may exceed 64
//   "measure-count"   the number of bars, a JSON number or a numeric string, from 1 to 10000
class SCOREBASE_EXPORT TimeGeneratorSteadyBeat : public TimeGenerator
{
public:
    static constexpr int maxDivision = 16;
    static constexpr int maxSignatureValue = 64;
    static constexpr int maxMeasureCount = 10000;

    TimeGeneratorSteadyBeat();
    ~TimeGeneratorSteadyBeat() override;

    [[nodiscard]] bool configure(const QJsonObject& json) override;
    Timing nextTiming() override;
    bool finished() const override;

    // Fills the structure with the signature bars times and rebuilds its beat list; the position of
    // the last timing stays. A signature of less than a sixteenth per bar is traced and changes
    // nothing.
    void setTimeSignature(const TimeSignature& signature, int bars);

private:
    int sixteenthsPerBar() const;

    int m_step = 4;
    int m_position = -1;
    TimeSignature m_signature;
};

} // namespace Scorebase
