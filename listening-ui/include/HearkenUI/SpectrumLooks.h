#pragma once

#include <HearkenUI/hearkenui_export.h>

#include <QColor>
#include <QObject>

namespace HearkenUI {

// The appearance shared by the views of one spectrum viewer: a colour type and a font size, from
// which the colours, the axis band sizes and the magnitude colour map follow.
class HEARKENUI_EXPORT SpectrumLooks : public QObject
{
    Q_OBJECT

public:
    enum ColorType { RGB = 0, Grayscale = 1, PatentImage = 2, BlackAndWhite = 3 };

    explicit SpectrumLooks(QObject* parent = nullptr);
    ~SpectrumLooks() override;

    float fontSize() const { return m_fontSize; }
    void scaleFont(float factor);
    ColorType colorType() const { return m_colorType; }
    void setColorType(ColorType type);
    void toNextColorType();
    bool isRGB() const { return m_colorType == RGB; }
    bool isPatentImage() const { return m_colorType == PatentImage; }

    int scrollBarThickness() const { return int(m_fontSize); }
    float xUnitsHeight() const { return 1.2f * m_fontSize; }
    float yUnitsWidth() const { return 5.0f * m_fontSize; }

    QColor axisLineColor() const;
    QColor axisTextBackgroundColor() const;
    QColor axisTextColor() const;
    QColor graphBackgroundColor() const;
    QColor graphLineColor() const;
    QColor spectrumBinColor() const;
    QColor spectrumOptimizedBinColor() const;

    // The colour of a magnitude (already times the gain) under the current type; alpha is 255.
    unsigned toColor(float x) const;
    // A negative or NaN magnitude counts as 0.
    static unsigned toQRgb(float x);
    static unsigned toGrayscale(float x);
    static unsigned toPatentImage(float x);
    static unsigned toBlackAndWhite(float x);

signals:
    void updated();

private:
    ColorType m_colorType = RGB;
    float m_fontSize = 18.0f;
};

} // namespace HearkenUI
