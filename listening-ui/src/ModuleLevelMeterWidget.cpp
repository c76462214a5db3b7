/*
 * Shows the level of each channel of an audio module as a coloured bar over a groove. A timer
 * polls the module into m_levels, and only a change leads to a repaint; painting reads the stored
 * levels and never the module. Levels are converted to decibels, which then give both the length
 * and the colour of a bar. The factory function also creates the module and asks the audio network
 * to add it.
 */
#include <HearkenUI/ModuleLevelMeterWidget.h>

#include <Audioweave/DSPNetwork.h>
#include <Audioweave/ModuleLevelMeter.h>
#include <Basalt/Trace.h>

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace HearkenUI {

namespace {

constexpr int pollMilliseconds = 33;
constexpr float floorLevel = 1e-6f;
constexpr float silentDb = -100.0f;
constexpr float emptyBarDb = -50.0f;

} // namespace

ModuleLevelMeterWidget::ModuleLevelMeterWidget(std::shared_ptr<Audioweave::ModuleLevelMeter> module,
                                               const std::vector<ColorRange>& colorRanges, Direction direction,
                                               RenderStyle renderStyle, QWidget* parent)
    : QFrame(parent)
    , m_module(std::move(module))
    , m_colorRanges(colorRanges)
    , m_direction(direction)
    , m_renderStyle(renderStyle)
{
    auto* timer = new QTimer(this);
    // Connected by name at run time, so getLevels must remain a slot with this exact signature.
    connect(timer, SIGNAL(timeout()), this, SLOT(getLevels()));
    timer->start(pollMilliseconds);
    setMinimumSize(20, 20);
}

ModuleLevelMeterWidget::~ModuleLevelMeterWidget() = default;

// Full scale 1 gives 0 dB and 0.5 about -6 dB. The floor catches zero and negative levels, for
// which the logarithm has no finite value; NaN passes through.
float ModuleLevelMeterWidget::levelToDb(float level)
{
    if (level < floorLevel)
        return silentDb;
    return 20.0f * std::log10(level);
}

// Each levelDb is an exclusive upper bound, so the ranges must be in rising order. With the
// default ranges -10 dB takes the colour of -8, exactly -8 that of -3, and 0 dB, above them all,
// the last one.
QColor ModuleLevelMeterWidget::rangeColor(const std::vector<ColorRange>& ranges, float db)
{
    if (ranges.empty())
        return QColor(255, 255, 255, 255);
    for (const ColorRange& range : ranges) {
        if (range.levelDb > db)
            return range.color;
    }
    return ranges.back().color;
}

// Linear in decibels from -50, empty, to 0, full: -25 dB fills half the groove. NaN is caught
// first because clamp would pass it on.
float ModuleLevelMeterWidget::barLength(float db, float grooveLength)
{
    if (std::isnan(db))
        return 0.0f;
    return std::clamp((db - emptyBarDb) / -emptyBarDb, 0.0f, 1.0f) * grooveLength;
}

float ModuleLevelMeterWidget::channelLevelDB(int channel) const
{
    if (channel < 0 || size_t(channel) >= m_levels.size())
        return silentDb;
    return levelToDb(m_levels[size_t(channel)]);
}

void ModuleLevelMeterWidget::setBarRadius(double radius)
{
    m_barRadius = radius;
    update();
    emit barRadiusChanged();
}

void ModuleLevelMeterWidget::stopModule()
{
    // Holds the network instance until markDone has returned.
    const std::shared_ptr<Audioweave::DSPNetwork> network = Audioweave::DSPNetwork::instance();
    Audioweave::DSPNetwork::markDone(m_module);
}

void ModuleLevelMeterWidget::getLevels()
{
    if (!m_module)
        return;
    bool changed = false;
    const int count = std::max(0, m_module->channelCount());
    // A changed channel count restarts all levels at zero, which keeps the indexes below within
    // m_levels.
    if (size_t(count) != m_levels.size()) {
        m_levels.assign(size_t(count), 0.0f);
        changed = true;
    }
    for (int i = 0; i < count; ++i) {
        const float level = m_module->channelLevel(i);
        float& stored = m_levels[size_t(i)];
        // NaN differs from everything, itself included, so such a level counts as a change at each
        // poll.
        if (level != stored || std::isnan(level)) {
            stored = level;
            changed = true;
        }
    }
    if (!changed)
        return;
    // With no channels left there is nothing to announce, but the repaint still removes the old
    // bars.
    if (count > 0)
        emit newLevels();
    update();
}

void ModuleLevelMeterWidget::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    if (m_levels.empty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    float w = float(width());
    float h = float(height());
    if (m_direction == Horizontal) {
        // Drawn as upright bars on a turned painter: the bottom of the drawing is the widget's left.
        QTransform turn;
        // A drawn point (x, y) lands at (width - y, x). In a 200 by 20 widget the drawing is 20
        // wide and 200 high, and its bottom, y = 200, falls on x = 0.
        turn.translate(width(), 0);
        turn.rotate(90);
        painter.setTransform(turn, true);
        std::swap(w, h);
    }
    const float slot = w / float(m_levels.size());
    painter.setPen(Qt::NoPen);
    for (size_t i = 0; i < m_levels.size(); ++i) {
        const float db = levelToDb(m_levels[i]);
        const float x = float(i) * slot;
        painter.setBrush(m_grooveColor);
        painter.drawRoundedRect(QRectF(x + slot / 4, 0, slot / 2, h), slot / 4, slot / 4);
        const float bar = barLength(db, h);
        // A bar no longer than it is wide is left out: with a slot of 20 and a height of 200, bars
        // appear above -45 dB.
        if (bar > slot) {
            painter.setBrush(rangeColor(m_colorRanges, db));
            const double radius = slot / 2 * m_barRadius;
            painter.drawRoundedRect(QRectF(x, h - bar, slot, bar), radius, radius);
        }
    }
}

ModuleLevelMeterWidget* ModuleLevelMeterWidget::createModuleAndWidget(const std::vector<ColorRange>& colorRanges,
                                                                      Direction direction, RenderStyle renderStyle,
                                                                      QWidget* parent)
{
    static std::atomic<int> counter{0};
    // An address can be used again after a module is freed; the number keeps the ids distinct.
    const int number = ++counter;
    auto module = std::make_shared<Audioweave::ModuleLevelMeter>();
    char id[64];
    std::snprintf(id, sizeof id, "level-meter-%d-%p", number, static_cast<void*>(module.get()));
    // Must precede the connection below, which reads the id.
    module->setId(QByteArray(id));

    const std::shared_ptr<Audioweave::DSPNetwork> network = Audioweave::DSPNetwork::instance();
    auto item = std::make_shared<Audioweave::DSPNetwork::Item>(true);
    item->setModule(module);
    item->addConnection(Audioweave::DSPNetwork::NewConnection(Audioweave::DSPNetwork::inCollectId(), module->id(), 0, 0));
    // Nobody waits for the outcome; a failure with an exception passes on untraced.
    network->addModule(item).then([](bool added) {
        if (added)
            Basalt::Trace::debug("ModuleLevelMeterWidget::createModuleAndWidget # Module added");
        else
            Basalt::Trace::error("ModuleLevelMeterWidget::createModuleAndWidget # Module not added");
    });
    // Returned without waiting for the network to add the module. The parent owns the widget;
    // without one the caller does.
    return new ModuleLevelMeterWidget(module, colorRanges, direction, renderStyle, parent);
}

// In the rising order that rangeColor needs. The first two share a grey, so everything below -25
// dB looks the same.
std::vector<ModuleLevelMeterWidget::ColorRange> ModuleLevelMeterWidget::defaultPitchTrackingColorRanges()
{
    return {
        {-70.0f, QColor(100, 100, 100)},
        {-25.0f, QColor(100, 100, 100)},
        {-8.0f, QColor(130, 211, 152)},
        {-3.0f, QColor(255, 155, 0)},
        {-0.5f, QColor(255, 0, 0)},
    };
}

} // namespace HearkenUI
