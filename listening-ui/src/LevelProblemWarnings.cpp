/*
 * Polls a level detector twice a second and shows or fades out one warning for long silence and
 * one for overload. The warnings are children of the given parent and can close themselves, so
 * they are held by guarded pointers that turn null on deletion. A problem that still lasts after
 * such a closing brings a new warning at a later check.
 */
#include <HearkenUI/LevelProblemWarnings.h>
#include <HearkenUI/OverloadWarningWidget.h>
#include <HearkenUI/SilenceWarningWidget.h>

#include <Basalt/Trace.h>
#include <Signalry/LevelProblemDetector.h>
#include <Widgetry/AnimationUtils.h>

#include <QTimer>

namespace HearkenUI {

namespace {

constexpr double fadeSeconds = 0.5;
constexpr double missingDetectorGraceSeconds = 10.0;

// Letting go of the widget at once keeps later checks from fading it twice, and lets a problem
// that returns during the fade get a fresh warning.
void fadeOut(QPointer<WarningWidget>& widget)
{
    if (widget)
        Widgetry::AnimationUtils::fadeOutAndDelete(widget, fadeSeconds);
    widget = nullptr;
}

} // namespace

LevelProblemWarnings::LevelProblemWarnings(const QString& overloadIcon, const QString& silenceIcon,
                                           WarningWidget::Layout layout, QWidget* warningParent)
    : m_overloadIcon(overloadIcon)
    , m_silenceIcon(silenceIcon)
    , m_layout(layout)
    , m_warningParent(warningParent)
    , m_creationTime(Basalt::TimeStamp::currentTime())
{
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { check(); });
    timer->start(500);
}

LevelProblemWarnings::~LevelProblemWarnings() = default;

void LevelProblemWarnings::setLevelProblemDetector(std::shared_ptr<Signalry::LevelProblemDetector> detector)
{
    m_detector = std::move(detector);
}

void LevelProblemWarnings::setEnabled(bool enabled)
{
    m_enabled = enabled;
    // The fade has to start here, since check returns early while disabled and would leave the
    // warnings standing.
    if (!enabled) {
        fadeOut(m_silenceWidget);
        fadeOut(m_overloadWidget);
    }
}

void LevelProblemWarnings::updateLayout()
{
    if (m_silenceWidget)
        m_silenceWidget->updateLayout();
    if (m_overloadWidget)
        m_overloadWidget->updateLayout();
}

bool LevelProblemWarnings::isLongSilence() const
{
    return m_detector && m_detector->isLongSilence();
}

bool LevelProblemWarnings::isOverload() const
{
    return m_detector && m_detector->isOverload();
}

void LevelProblemWarnings::check()
{
    if (!m_enabled)
        return;
    if (qEnvironmentVariableIsSet("KORVALE_IGNORE_LEVEL_PROBLEMS"))
        return;
    // The detector is set after construction, so its absence is reported only after the grace
    // time, and once rather than twice a second.
    if (!m_detector) {
        if (!m_reported && m_creationTime.sinceSecondsD() > missingDetectorGraceSeconds) {
            m_reported = true;
            Basalt::Trace::error(
                "LevelProblemWarnings::check # No level problem detector, the loudness warnings will not be shown");
        }
        return;
    }
    // A warning widget needs a parent that is not null.
    if (!m_warningParent)
        return;
    if (isLongSilence()) {
        if (!m_silenceWidget)
            m_silenceWidget = new SilenceWarningWidget(m_warningParent, m_silenceIcon, m_layout);
    } else {
        fadeOut(m_silenceWidget);
    }
    if (isOverload()) {
        if (!m_overloadWidget)
            m_overloadWidget = new OverloadWarningWidget(m_warningParent, m_overloadIcon, m_layout);
    } else {
        fadeOut(m_overloadWidget);
    }
}

} // namespace HearkenUI
