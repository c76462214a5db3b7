#pragma once

namespace Basalt {

// The layout of one sample in a buffer of frames.
enum class AudioSampleFormat : int {
    Int16 = 0,
    Int24 = 1,
    Int32 = 2,
    Float32 = 3,
    Float64 = 4,
};

} // namespace Basalt
