/*
 * Passes each block from a driver to the renderer that was set.
 */
#include <Audioweave/AudioDriver.h>

#include <cstring>

namespace Audioweave {

AudioDriver::~AudioDriver() = default;

void AudioDriver::setRenderer(Renderer renderer)
{
    m_renderer = std::move(renderer);
}

void AudioDriver::render(const float* input, float* output, int frames, const CallbackTime& time)
{
    if (m_renderer) {
        m_renderer(input, output, frames, time);
        return;
    }
    // With no renderer set, every output channel is zeroed instead of keeping old samples.
    std::memset(output, 0, sizeof(float) * static_cast<std::size_t>(frames) * format().outputChannels);
}

} // namespace Audioweave
