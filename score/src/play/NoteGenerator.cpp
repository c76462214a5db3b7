/*
 * Turns a generator id into a new generator object; an id other than "fixed-notes" is traced as an
 * error and gives null, which callers must check.
 */
#include <Scorebase/NoteGenerator.h>
#include <Scorebase/NoteGeneratorFixedNotes.h>

#include <Basalt/Trace.h>

namespace Scorebase {

NoteGenerator::~NoteGenerator() = default;

std::shared_ptr<NoteGenerator> NoteGenerator::create(const NoteGeneratorId& type)
{
    if (type == NoteGeneratorId("fixed-notes"))
        return std::make_shared<NoteGeneratorFixedNotes>();
    Basalt::Trace::error("NoteGenerator::create # type \"%s\" is not known", type.c_str());
    return nullptr;
}

} // namespace Scorebase
