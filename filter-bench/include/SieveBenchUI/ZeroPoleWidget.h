#pragma once

#include <SieveBenchUI/sievebenchui_export.h>

#include <Sieve/FilterParameters.h>

#include <QWidget>

namespace SieveBenchUI {

// Draws the roots of a designed filter against the unit circle (radius 0.35 of the shorter side):
// the poles (the first list) as squares, the zeros (the second) as circles; a positive imaginary part
// lies below the horizontal axis. Owned by its Qt parent; GUI thread only.
class SIEVEBENCHUI_EXPORT ZeroPoleWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZeroPoleWidget(QWidget* parent = nullptr);

    // Copies the filter and repaints.
    void setFilterParameters(const Sieve::IIR::FilterParameters<float>& parameters);
    const Sieve::IIR::FilterParameters<float>& filterParameters() const { return m_parameters; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Sieve::IIR::FilterParameters<float> m_parameters;
};

} // namespace SieveBenchUI
