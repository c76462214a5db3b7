/*
 * Builds a panel of a combo box, three sliders and two views, and designs the filter anew when a
 * control changes. Each slot converts the raw control value, stores it in a member and calls
 * design(), which turns the members into a Sieve design and hands the result to both views. The
 * constructor sends the starting positions through the same slots, so they replace the members'
 * initial values; only the type keeps its own.
 */
#include <SieveBenchUI/FilterDesignBench.h>

#include <SieveBenchUI/FrequencyResponse.h>
#include <SieveBenchUI/ZeroPoleWidget.h>

#include <Sieve/Design.h>

#include <Basalt/Trace.h>

#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QSlider>

#include <cmath>
#include <numbers>

using Basalt::Trace;
using Sieve::IIR::Design;
using Sieve::IIR::FilterParameters;

namespace SieveBenchUI {

FilterDesignBench::FilterDesignBench(QWidget* parent)
    : QWidget(parent)
{
    // Installs the grid on this widget at once; addSlider finds it again through layout().
    auto* layout = new QGridLayout(this);
    m_response = new FrequencyResponse(this);
    m_zeroPole = new ZeroPoleWidget(this);
    m_typeCombo = new QComboBox(this);
    m_typeCombo->setObjectName("type");
    layout->addWidget(m_response, 0, 0);
    layout->addWidget(m_zeroPole, 0, 1);
    layout->addWidget(m_typeCombo, 1, 0);
    // The response wants the width; the roots want a square.
    layout->setColumnStretch(0, 2);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(0, 1);

    // The first item becomes the current one and so must match the initial m_type.
    m_typeCombo->addItem("Lowpass", int(LowPass));
    m_typeCombo->addItem("Highpass", int(HighPass));
    m_typeCombo->addItem("Bandpass own", int(BandPass));
    m_typeCombo->addItem("Bandpass Chebyshev", int(ChebyshevBandPass));
    // Emitted only for a choice by the user; setting the index from code does not reach setType.
    connect(m_typeCombo, &QComboBox::activated, this, &FilterDesignBench::setType);

    m_frequencySlider = addSlider("frequency", 20, 25000, 2);
    m_orderSlider = addSlider("order", 1, 10, 3);
    m_bandwidthSlider = addSlider("bandwidth", 5, 50, 4);
    // Connected after the ranges are set, so setting them designs nothing.
    connect(m_frequencySlider, &QSlider::valueChanged, this, &FilterDesignBench::setFrequency);
    connect(m_orderSlider, &QSlider::valueChanged, this, &FilterDesignBench::setOrderMult);
    connect(m_bandwidthSlider, &QSlider::valueChanged, this, &FilterDesignBench::setBandwidth);

    // Each setting designs once; the value 2000 is a position on the logarithmic scale (35.2 Hz).
    m_frequencySlider->setValue(2000);
    // Order 4 * 3 = 12, and below a bandwidth of 10 / 100 = 0.1. The design made by the frequency
    // above still used 16 and 0.2.
    m_orderSlider->setValue(3);
    m_bandwidthSlider->setValue(10);
    design();
}

// Needs the grid layout in place, as the cast is unchecked. The slider spans both columns.
QSlider* FilterDesignBench::addSlider(const char* name, int minimum, int maximum, int row)
{
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(name);
    slider->setRange(minimum, maximum);
    static_cast<QGridLayout*>(layout())->addWidget(slider, row, 0, 1, 2);
    return slider;
}

void FilterDesignBench::setFrequency(int value)
{
    const float minimum = float(m_frequencySlider->minimum());
    const float maximum = float(m_frequencySlider->maximum());
    const float position = (float(value) - minimum) / (maximum - minimum);
    // Equal slider steps multiply the frequency by equal factors. For 2000 the position is 1980 /
    // 24980 = 0.079, and 20 * 1250^0.079 is about 35.2 Hz. The minimum must stay above zero for
    // its logarithm.
    m_frequency = std::exp(std::log(minimum) + position * (std::log(maximum) - std::log(minimum)));
    qDebug("FilterDesignBench::setFrequency # %f %d", double(m_frequency), m_order);
    design();
}

void FilterDesignBench::setOrderMult(int value)
{
    m_order = 4 * value;
    qDebug("FilterDesignBench::setOrderMult # %f %d", double(m_frequency), m_order);
    design();
}

void FilterDesignBench::setType(int index)
{
    // The type numbers are not consecutive, so the item's data is read and not its index. An index
    // without an item gives 0, which design() traces as invalid.
    m_type = m_typeCombo->itemData(index).toInt();
    qDebug("FilterDesignBench::setType # %d", m_type);
    design();
}

void FilterDesignBench::setBandwidth(int value)
{
    m_bandwidth = float(value) / 100.0f;
    design();
}

void FilterDesignBench::design()
{
    // New for each call, so a refused or invalid design cannot show the previous filter's roots.
    FilterParameters<float> P;
    Trace::info("FilterDesignBench::design # Center freq = %.2lf Hz, Bandwidth = %.2f %%", double(m_frequency),
        double(m_bandwidth) * 100.0);
    // Radians per sample: 22050 Hz, half the sample rate, becomes pi, and 1000 Hz about 0.1425.
    const float w = float(double(m_frequency) * std::numbers::pi / 22050.0);
    const double b = m_bandwidth;
    // A refused design (an edge at or past Nyquist) is traced by Sieve and leaves P empty, which the
    // views show as no filter; there is nothing more to do with the result.
    switch (m_type) {
    // The second edge lies above w here and below it for the highpass: 1.1 w and 0.9 w when b is
    // 0.1.
    case LowPass: (void)Design<float>::lowPass(w, float((1 + b) * w), m_order, P); break;
    case HighPass: (void)Design<float>::highPass(w, float((1 - b) * w), m_order, P); break;
    // Takes a centre and a width, the Chebyshev design two edges. With b = 0.1 that is a width of
    // 0.1 w here and edges 0.95 w and 1.05 w there, the same band.
    case BandPass: (void)Design<float>::bandPass(w, float(w * b), m_order, P); break;
    case ChebyshevBandPass:
        (void)Design<float>::bandPass(Sieve::IIR::ChebyshevI, float((1 - b / 2) * w), float((1 + b / 2) * w),
            unsigned(m_order), P, -3.0f);
        break;
    default: Trace::info("FilterDesignBench::design # Invalid type = %d", m_type); break;
    }
    // Reached from each case, the invalid type included, so both views show the same filter or
    // none.
    m_response->setFilterParameters(P);
    m_zeroPole->setFilterParameters(P);
}

} // namespace SieveBenchUI
