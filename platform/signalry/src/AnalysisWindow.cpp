/*
 * Holds a table of window weights and multiplies frames by it. Every change of size or function
 * recomputes the table and its sum, so apply() only multiplies; it reads and writes as many values
 * as the window has.
 */
#include <Signalry/AnalysisWindow.h>

#include <Basalt/Trace.h>

#include <cmath>
#include <numbers>
#include <numeric>

namespace Signalry {

void AnalysisWindow::resize(int size)
{
    m_weights.assign(size_t(std::max(0, size)), 0.0f);
    compute();
}

void AnalysisWindow::setWindowFunction(int function)
{
    // An unknown number leaves the present function and weights in force.
    if (function < Rectangular || function > Blackman) {
        Basalt::Trace::error("AnalysisWindow::setWindowFunction # Unknown window function %d", function);
        return;
    }
    m_function = function;
    compute();
}

void AnalysisWindow::compute()
{
    const int n = size();
    // Dividing by n, not n - 1, makes the window periodic: a Hann window of 4 gets 0, 0.5, 1, 0.5.
    const double step = n > 0 ? 2.0 * std::numbers::pi / n : 0.0;
    for (int i = 0; i < n; ++i) {
        const double phase = step * i;
        double w = 1.0;
        switch (m_function) {
        case Hann:
            w = 0.5 - 0.5 * std::cos(phase);
            break;
        case Hamming:
            w = 0.54 - 0.46 * std::cos(phase);
            break;
        case Blackman:
            w = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase);
            break;
        default:
            break;
        }
        m_weights[size_t(i)] = float(w);
    }
    m_sum = std::accumulate(m_weights.begin(), m_weights.end(), 0.0f);
}

void AnalysisWindow::apply(const float* in, float* out) const
{
    const int n = size();
    for (int i = 0; i < n; ++i)
        out[i] = in[i] * m_weights[size_t(i)];
}

} // namespace Signalry
