#include <Toneforge/SpaceEngine.h>

namespace Toneforge {

SpaceEngine::~SpaceEngine() = default;

} // namespace Toneforge
