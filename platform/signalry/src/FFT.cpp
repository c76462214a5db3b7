/*
 * Wraps single-precision FFTW transforms of one real signal length behind copy-in, copy-out calls.
 * prepare() allocates the two work buffers and binds the plans to them, and forward() and
 * inverse() run those plans on copies of the caller's data. Both directions share the buffers, so
 * one object serves one thread at a time.
 */
#include <Signalry/FFT.h>

#include <Basalt/Trace.h>

#include <fftw3.h>

#include <algorithm>

namespace Signalry {

FFT::FFT() = default;

FFT::~FFT()
{
    reset();
}

// FFTW's planner and plan destruction share global state and must not run concurrently, while
// execution may. NoiseGenerator takes this same lock for its own plans.
std::mutex& FFT::plannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

void FFT::reset()
{
    {
        std::lock_guard<std::mutex> lock(plannerMutex());
        if (m_forward)
            fftwf_destroy_plan(static_cast<fftwf_plan>(m_forward));
        if (m_inverse)
            fftwf_destroy_plan(static_cast<fftwf_plan>(m_inverse));
    }
    m_forward = nullptr;
    m_inverse = nullptr;
    fftwf_free(m_real);
    fftwf_free(m_complex);
    m_real = nullptr;
    m_complex = nullptr;
    m_size = 0;
}

bool FFT::prepare(int size, bool withInverse)
{
    reset();
    if (size < 2) {
        Basalt::Trace::error("FFT::prepare # Invalid size %d", size);
        return false;
    }
    // A real signal's spectrum is conjugate symmetric, so size / 2 + 1 bins hold all of it: 513
    // for 1024 samples.
    const int bins = size / 2 + 1;
    m_real = fftwf_alloc_real(size_t(size));
    m_complex = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(size_t(bins)));
    if (!m_real || !m_complex) {
        Basalt::Trace::error("FFT::prepare # No memory for size %d", size);
        reset();
        return false;
    }
    std::fill_n(m_real, size, 0.0f);
    std::fill_n(m_complex, bins, std::complex<float>());
    auto* complex = reinterpret_cast<fftwf_complex*>(m_complex);
    {
        std::lock_guard<std::mutex> lock(plannerMutex());
        m_forward = fftwf_plan_dft_r2c_1d(size, m_real, complex, FFTW_ESTIMATE);
        if (withInverse)
            m_inverse = fftwf_plan_dft_c2r_1d(size, complex, m_real, FFTW_ESTIMATE);
    }
    if (!m_forward || (withInverse && !m_inverse)) {
        Basalt::Trace::error("FFT::prepare # No plan for size %d", size);
        reset();
        return false;
    }
    m_size = size;
    return true;
}

void FFT::forward(const float* in, std::complex<float>* out)
{
    if (!m_forward)
        return;
    std::copy_n(in, m_size, m_real);
    fftwf_execute(static_cast<fftwf_plan>(m_forward));
    std::copy_n(m_complex, binCount(), out);
}

// Neither direction is scaled, so forward() followed by inverse() returns the signal multiplied by
// m_size.
void FFT::inverse(const std::complex<float>* in, float* out)
{
    if (!m_inverse)
        return;
    // The complex-to-real plan overwrites its input, so it works on the object's own copy.
    std::copy_n(in, binCount(), m_complex);
    fftwf_execute(static_cast<fftwf_plan>(m_inverse));
    std::copy_n(m_real, m_size, out);
}

} // namespace Signalry
