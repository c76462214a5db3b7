#pragma once

#include <HearkenUI/WarningWidget.h>
#include <HearkenUI/hearkenui_export.h>

#include <Basalt/TimeStamp.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace Signalry {
class LevelProblemDetector;
}

namespace HearkenUI {

// Shows a silence or an overload warning over a widget while a level-problem detector reports it,
// and fades it out when the problem is gone. Checks twice a second; KORVALE_IGNORE_LEVEL_PROBLEMS in
// the environment keeps it quiet. GUI thread only.
class HEARKENUI_EXPORT LevelProblemWarnings : public QObject
{
public:
    LevelProblemWarnings(const QString& overloadIcon, const QString& silenceIcon, WarningWidget::Layout layout,
                         QWidget* warningParent);
    ~LevelProblemWarnings() override;

    // An empty pointer means there is no detector.
    void setLevelProblemDetector(std::shared_ptr<Signalry::LevelProblemDetector> detector);
    // Disabling fades out what is shown; enabling shows what is due at the next check.
    void setEnabled(bool enabled);
    // The owner calls it when the warning parent changes size.
    void updateLayout();

    // The warnings on screen, null when none (or when closed by the user or with their parent).
    WarningWidget* silenceWidget() const { return m_silenceWidget; }
    WarningWidget* overloadWidget() const { return m_overloadWidget; }
    // The moment the grace before the missing-detector error counts from; tests move it back.
    void setCreationTime(Basalt::TimeStamp time) { m_creationTime = time; }
    // One check as the timer makes it.
    void checkNow() { check(); }

protected:
    // The detector's state, read once per check; a test puts a state of its own in.
    virtual bool isLongSilence() const;
    virtual bool isOverload() const;

private:
    void check();

    QString m_overloadIcon;
    QString m_silenceIcon;
    std::shared_ptr<Signalry::LevelProblemDetector> m_detector;
    WarningWidget::Layout m_layout;
    QPointer<QWidget> m_warningParent;
    // Guarded: the user may close a warning, or its parent delete it, without telling us.
    QPointer<WarningWidget> m_overloadWidget;
    QPointer<WarningWidget> m_silenceWidget;
    bool m_enabled = true;
    bool m_reported = false;
    Basalt::TimeStamp m_creationTime;
};

} // namespace HearkenUI
