#pragma once

#include <HearkenUI/hearkenui_export.h>

#include <QColor>
#include <QFrame>

#include <memory>
#include <vector>

namespace Audioweave {
class ModuleLevelMeter;
}

namespace HearkenUI {

// One rounded bar per audio channel over a rounded groove, for the levels a level-meter module
// measures in the audio graph; polled from the GUI thread 30 times a second. A bar spans -50 dB
// (empty) to 0 dB (full) and takes the colour of the level's range.
class HEARKENUI_EXPORT ModuleLevelMeterWidget : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(double bar_radius READ barRadius WRITE setBarRadius NOTIFY barRadiusChanged)
    Q_PROPERTY(QColor groove_color MEMBER m_grooveColor NOTIFY grooveColorChanged)

public:
    struct ColorRange
    {
        ColorRange() = default;
        ColorRange(float levelDb, QColor color)
            : levelDb(levelDb)
            , color(color)
        { }

        // The upper bound of the range.
        float levelDb = 0.0f;
        QColor color{255, 255, 255, 255};
    };

    enum Direction : int
    {
        // Bars one below the other, growing from the left.
        Horizontal = 0,
        // Bars side by side, growing from the bottom; any other value too.
        Vertical = 1,
    };

    // Kept for the host; painting does not depend on it.
    enum RenderStyle : int
    {
        Plain = 0,
        Rounded = 1,
    };

    ModuleLevelMeterWidget(std::shared_ptr<Audioweave::ModuleLevelMeter> module,
                           const std::vector<ColorRange>& colorRanges, Direction direction, RenderStyle renderStyle,
                           QWidget* parent = nullptr);
    ~ModuleLevelMeterWidget() override;

    // 20 log10 of the channel's last polled level; -100 below 1e-6 or for a channel not polled.
    float channelLevelDB(int channel) const;

    double barRadius() const { return m_barRadius; }
    // Repaints and notifies on every call.
    void setBarRadius(double radius);

    std::shared_ptr<Audioweave::ModuleLevelMeter> module() { return m_module; }
    RenderStyle renderStyle() const { return m_renderStyle; }
    // Takes the module out of the audio graph.
    void stopModule();

    // Creates a level meter fed from the graph's input, adds it to the graph and returns its widget
    // at once; the outcome of the addition is only traced.
    static ModuleLevelMeterWidget* createModuleAndWidget(const std::vector<ColorRange>& colorRanges,
                                                         Direction direction, RenderStyle renderStyle,
                                                         QWidget* parent = nullptr);
    // Grey below -25 dB, green to -8, orange to -3 and red above.
    static std::vector<ColorRange> defaultPitchTrackingColorRanges();

    // The steps of painting, one level at a time. -100 below 1e-6 (compared in single precision),
    // NaN for NaN.
    static float levelToDb(float level);
    // The first range above the level, else the last; opaque white without ranges.
    static QColor rangeColor(const std::vector<ColorRange>& ranges, float db);
    // The bar's length along a groove of the given length; 0 for NaN.
    static float barLength(float db, float grooveLength);

public slots:
    void getLevels();

signals:
    void newLevels();
    void barRadiusChanged();
    void grooveColorChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<Audioweave::ModuleLevelMeter> m_module;
    std::vector<float> m_levels;
    std::vector<ColorRange> m_colorRanges;
    Direction m_direction;
    RenderStyle m_renderStyle;
    double m_barRadius = 0.0;
    QColor m_grooveColor{255, 255, 255, 255};
};

} // namespace HearkenUI
