/*
 * Gives each time generator a time structure of its own, which callers share through a pointer,
 * and creates concrete generators from a type id.
 */
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/TimeGenerator.h>
#include <Scorebase/TimeGeneratorSteadyBeat.h>

#include <Basalt/Trace.h>

namespace Scorebase {

TimeGenerator::TimeGenerator()
    : m_timeStructure(std::make_shared<SongTimeStructure>())
{ }

TimeGenerator::~TimeGenerator() = default;

// An unknown id is traced and gives null, so callers must test the result.
std::shared_ptr<TimeGenerator> TimeGenerator::create(const TimeGeneratorId& type)
{
    if (type == TimeGeneratorId("steady-beat"))
        return std::make_shared<TimeGeneratorSteadyBeat>();
    Basalt::Trace::error("TimeGenerator::create # type \"%s\" is not known", type.c_str());
    return nullptr;
}

std::shared_ptr<SongTimeStructure> TimeGenerator::timeStructure() const
{
    return m_timeStructure;
}

} // namespace Scorebase
