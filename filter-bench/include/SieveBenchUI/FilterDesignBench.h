#pragma once

#include <SieveBenchUI/sievebenchui_export.h>

#include <QWidget>

class QComboBox;
class QSlider;

namespace SieveBenchUI {

class FrequencyResponse;
class ZeroPoleWidget;

// A bench for the Sieve designs: a filter type, a frequency (logarithmic slider, 20 Hz to 25 kHz),
// an order (4 to 40 in steps of 4) and a relative bandwidth (0.05 to 0.5); every change designs the
// filter anew for 44100 Hz and shows it in a response view and a zero-pole view. A design Sieve
// refuses (an edge at or past Nyquist) shows as no filter. Stands alone; owned by its Qt parent;
// GUI thread only.
class SIEVEBENCHUI_EXPORT FilterDesignBench : public QWidget
{
    Q_OBJECT

public:
    // The combo items' data.
    enum Type { LowPass = 1, HighPass = 2, BandPass = 4, ChebyshevBandPass = 36 };

    explicit FilterDesignBench(QWidget* parent = nullptr);

    int order() const { return m_order; }
    float frequency() const { return m_frequency; }
    float bandwidth() const { return m_bandwidth; }
    int type() const { return m_type; }

    FrequencyResponse* responseView() const { return m_response; }
    ZeroPoleWidget* zeroPoleView() const { return m_zeroPole; }

private slots:
    void setFrequency(int value);
    void setOrderMult(int value);
    void setType(int index);
    void setBandwidth(int value);

private:
    void design();
    QSlider* addSlider(const char* name, int minimum, int maximum, int row);

    QComboBox* m_typeCombo = nullptr;
    FrequencyResponse* m_response = nullptr;
    ZeroPoleWidget* m_zeroPole = nullptr;
    QSlider* m_frequencySlider = nullptr;
    QSlider* m_orderSlider = nullptr;
    QSlider* m_bandwidthSlider = nullptr;
    int m_order = 16;
    float m_frequency = 1000.0f;
    float m_bandwidth = 0.2f;
    int m_type = LowPass;
};

} // namespace SieveBenchUI
