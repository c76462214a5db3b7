#pragma once

#include <Patterns/NotCopyable.h>
#include <Signalry/signalry_export.h>

#include <complex>
#include <mutex>

namespace Signalry {

// A real transform of one size over FFTW's single-precision plans. prepare makes the plans and
// their buffers; forward and inverse then only run them, so they may run on the audio thread.
// Plans are made and destroyed under plannerMutex(), as FFTW's planner is not thread-safe: many
// objects may be prepared in parallel on background threads.
class SIGNALRY_EXPORT FFT : private Patterns::NotCopyable
{
public:
    FFT();
    ~FFT();

    // Plans a forward transform of size samples (at least 2) and, with withInverse, its inverse.
    // Replaces what an earlier prepare made. False, with an error trace, for a size below 2 or a
    // plan FFTW refuses; the object is then unprepared.
    [[nodiscard]] bool prepare(int size, bool withInverse);

    // Back to unprepared, plans destroyed.
    void reset();

    bool isPrepared() const { return m_forward != nullptr; }
    bool hasInverse() const { return m_inverse != nullptr; }
    int size() const { return m_size; }
    // size / 2 + 1: the bins from 0 Hz up to and including half the sample rate.
    int binCount() const { return m_size / 2 + 1; }

    // in: size() samples; out: binCount() values, unscaled (a sine of amplitude a at a bin centre
    // gives a * size / 2 under a rectangular window). Nothing happens when unprepared.
    void forward(const float* in, std::complex<float>* out);
    // in: binCount() values; out: size() samples, unscaled (forward then inverse multiplies by
    // size()). Nothing happens without an inverse plan.
    void inverse(const std::complex<float>* in, float* out);

    // The one lock around every FFTW planner call in the process.
    static std::mutex& plannerMutex();

private:

    int m_size = 0;
    float* m_real = nullptr;
    std::complex<float>* m_complex = nullptr;
    void* m_forward = nullptr;
    void* m_inverse = nullptr;
};

} // namespace Signalry
