#pragma once

#include <Playfield/PreGameWidget.h>
#include <Tunetrail/TunetrailWidget.h>
#include <Tunetrail/tunetrail_export.h>

#include <functional>
#include <memory>

namespace Widgetry {
class IconButton;
}

namespace Playfield {
class RenderText;
}

namespace Tunetrail {

// The screen before a melody game: the background accompaniment (metronome, piano; each on or off)
// and, for a song whose tempo changes, whether to play the changes or one steady tempo. The choices
// go straight into the context's options; Play starts audio and then the game.
class TUNETRAIL_EXPORT PreTunetrailWidget : public Playfield::PreGameWidget
{
    Q_OBJECT

public:
    PreTunetrailWidget(std::shared_ptr<Playfield::GameplayContext> context, QWidget* parent);
    ~PreTunetrailWidget() override;

    // Files the melody game's factory with the frame; once per process, from any thread.
    static void initializeWidgetFactory();

    void playPressed() override;
    std::shared_ptr<Scorebase::TempoSequenceEvent> firstTempo() override;

    void addedToGameControlWidget(Playfield::GameControlWidget* control) override;
    Playfield::DialogTypeId dialogType() const override;
    Recreate dialogRecreate() const override;
    void dialogPrepare() override;
    Coverage dialogCoverage() const override;
    QString dialogTopBarText() const override;

    // For the tests. Null before dialogPrepare; the tempo pair also without tempo changes.
    Widgetry::IconButton* metronomeButton() const { return m_metronome; }
    Widgetry::IconButton* metronomeCheck() const { return m_metronomeCheck; }
    Widgetry::IconButton* pianoButton() const { return m_piano; }
    Widgetry::IconButton* pianoCheck() const { return m_pianoCheck; }
    Widgetry::IconButton* withTempoChangesButton() const { return m_withTempo; }
    Widgetry::IconButton* withTempoChangesCheck() const { return m_withTempoCheck; }
    Widgetry::IconButton* withoutTempoChangesButton() const { return m_withoutTempo; }
    Widgetry::IconButton* withoutTempoChangesCheck() const { return m_withoutTempoCheck; }
    const std::shared_ptr<Playfield::RenderText>& labels() const { return m_labels; }
    int backgroundLabelId() const { return m_backgroundLabel; }
    int tempoLabelId() const { return m_tempoLabel; }
    bool isStartPending() const { return m_startPending; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateAccompanimentSelection();
    void updateTempoVariationSelection();
    void updateLayout();
    void placeLabels();
    void setRenderType(TunetrailWidget::RenderOption option);
    void startGame(Playfield::GameControlWidget* control);
    Widgetry::IconButton* addOptionButton(
        const char* image, const std::function<void()>& onClick, Widgetry::IconButton*& checkMark);
    static Widgetry::IconButton* addCheckButton(QWidget* parent);
    bool hasTempoChanges() const;

    Widgetry::IconButton* m_metronome = nullptr;
    Widgetry::IconButton* m_metronomeCheck = nullptr;
    Widgetry::IconButton* m_piano = nullptr;
    Widgetry::IconButton* m_pianoCheck = nullptr;
    Widgetry::IconButton* m_withTempo = nullptr;
    Widgetry::IconButton* m_withTempoCheck = nullptr;
    Widgetry::IconButton* m_withoutTempo = nullptr;
    Widgetry::IconButton* m_withoutTempoCheck = nullptr;
    // Expires with the dialog, so a start that comes back late finds nothing to start.
    std::shared_ptr<PreTunetrailWidget*> m_alive;
    std::shared_ptr<Playfield::RenderText> m_labels;
    int m_backgroundLabel = -1;
    int m_tempoLabel = -1;
    // Between Play and the start of audio: further presses are ignored.
    bool m_startPending = false;
};

} // namespace Tunetrail
