/*
 * Supplies neutral fallbacks: a gain is ignored, the event count is 0, the dump prints nothing.
 */
#include <Toneforge/SynthesizerBase.h>

namespace Toneforge {

SynthesizerBase::~SynthesizerBase() = default;

void SynthesizerBase::setGainForChannel(int, float) { }

std::uint64_t SynthesizerBase::controlEventCount() const
{
    return 0;
}

void SynthesizerBase::dumpInfo(FILE*) const { }

} // namespace Toneforge
