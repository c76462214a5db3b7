#pragma once

#include <HearkenUI/LevelProblemWarnings.h>
#include <HearkenUI/hearkenui_export.h>

#include <QFrame>
#include <QString>

#include <cstdint>
#include <memory>

class QGridLayout;

namespace Hearken {
class HearkenBase;
class PitchHistoryMonophonic;
}

namespace Signalry {
class LevelProblemDetector;
}

namespace Widgetry {
class FitTextLabel;
}

namespace HearkenUI {

class HeadStockDisplay;
class PitchErrorHistoryGraph;
class PitchNameDisplay;
class PitchOffsetDisplay;
class TuningAccuracy;
class EstimateMailbox;

// A tuner panel: listens to a pitch detector, keeps its estimates in a history on the GUI thread and
// shows them through a needle gauge, the note name, and optionally an error graph and an instrument
// head stock. A header holds an optional icon, a slider for the reference pitch A4 (440 to 443 Hz)
// and its value. Loudness warnings lie over the panel. Side by side when wider than high, else
// stacked.
class HEARKENUI_EXPORT TuningMeter : public QFrame
{
    Q_OBJECT

public:
    // Without an accuracy model the tuner is chromatic; a head stock needs a fixed-notes model to
    // light its pegs.
    TuningMeter(float a4Hz, std::shared_ptr<TuningAccuracy> accuracy, const QString& headStockName,
                const QString& overloadIcon, const QString& silenceIcon, QWidget* parent = nullptr,
                const QString& iconName = QString(), bool withErrorHistory = false);
    ~TuningMeter() override;

    // Listens to the detector instead of the previous one. An empty pointer is traced and leaves the
    // tuner without a detector.
    void setHearken(std::shared_ptr<Hearken::HearkenBase> detector);
    void setLevelProblemDetector(std::shared_ptr<Signalry::LevelProblemDetector> detector);
    // While inactive, estimates are dropped; the displays keep what they show.
    void setTuningActive(bool active) { m_tuningActive = active; }
    bool isTuningActive() const { return m_tuningActive; }
    std::shared_ptr<Hearken::PitchHistoryMonophonic> history() { return m_history; }
    bool isLandscape() const { return m_landscape; }
    LevelProblemWarnings& warnings() { return m_warnings; }
    // Stores the estimates the detector delivered since the last time; a timer calls it every 15 ms.
    void deliverPendingEstimates();

signals:
    // The user moved the slider; emitted before the displays get the new reference.
    void a4ReferenceHzChanged(float hz);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(QWidget* widget, int row, int column, int rowSpan, int columnSpan);
    void layoutLandscape();
    void layoutPortrait();
    void updateReferencePitchValue(float a4);

    // What the listener holds, weakly: estimates arriving after the tuner is gone find nobody.
    std::shared_ptr<EstimateMailbox> m_self;
    std::shared_ptr<Hearken::PitchHistoryMonophonic> m_history;
    std::shared_ptr<Hearken::HearkenBase> m_detector;
    std::int64_t m_listenerId = -1;
    QGridLayout* m_grid;
    QWidget* m_header;
    Widgetry::FitTextLabel* m_referenceLabel = nullptr;
    PitchOffsetDisplay* m_offsetDisplay = nullptr;
    PitchNameDisplay* m_nameDisplay = nullptr;
    PitchErrorHistoryGraph* m_errorGraph = nullptr;
    HeadStockDisplay* m_headStock = nullptr;
    int m_headStockColumn = 0;
    bool m_tuningActive = true;
    bool m_landscape = true;
    LevelProblemWarnings m_warnings;
};

} // namespace HearkenUI
