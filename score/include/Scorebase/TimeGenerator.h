#pragma once

#include <Scorebase/SongTime.h>
#include <Scorebase/TimeGeneratorId.h>
#include <Scorebase/scorebase_export.h>

#include <memory>

class QJsonObject;

namespace Scorebase {

class SongTimeStructure;

// Makes the times and lengths of the notes of a generated melody over a time structure of its own:
// create one by its type, configure it from a JSON object, then take timings until finished().
// Copies share the structure. A generator belongs to one thread.
class SCOREBASE_EXPORT TimeGenerator
{
public:
    struct Timing
    {
        // Where the note begins.
        SongTime time;
        // Its length in sixteenths.
        float duration = 4.0f;
    };

    virtual ~TimeGenerator();

    // "steady-beat" gives a TimeGeneratorSteadyBeat; any other type is traced and gives null.
    [[nodiscard]] static std::shared_ptr<TimeGenerator> create(const TimeGeneratorId& type);

    virtual Timing nextTiming() = 0;
    // True when the next timing would begin at or beyond the end of the structure.
    virtual bool finished() const = 0;
    // False, with a trace, when the generator is not usable as configured.
    [[nodiscard]] virtual bool configure(const QJsonObject& json) = 0;

    // The generator's structure itself, not a copy.
    std::shared_ptr<SongTimeStructure> timeStructure() const;

protected:
    TimeGenerator();
    TimeGenerator(const TimeGenerator&) = default;
    TimeGenerator& operator=(const TimeGenerator&) = default;

    std::shared_ptr<SongTimeStructure> m_timeStructure;
};

} // namespace Scorebase
