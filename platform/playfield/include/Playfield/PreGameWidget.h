#pragma once

#include <Playfield/Dialog.h>
#include <Playfield/RenderStackWidget.h>
#include <Playfield/playfield_export.h>

#include <memory>

namespace Scorebase {
class TempoSequenceEvent;
}

namespace Widgetry {
class IconButton;
class RelativeLayout;
} // namespace Widgetry

namespace Playfield {

class GameplayContext;
class RenderText;

// The screen before a game: the exercise's title, its tempo and the play button, on which games add
// their own choices. Play calls playPressed.
class PLAYFIELD_EXPORT PreGameWidget : public RenderStackWidget, public Dialog
{
    Q_OBJECT

public:
    PreGameWidget(std::shared_ptr<GameplayContext> context, QWidget* parent = nullptr);
    ~PreGameWidget() override;

    virtual void playPressed() = 0;
    // The song's first tempo, for the tempo shown; null when it has none.
    virtual std::shared_ptr<Scorebase::TempoSequenceEvent> firstTempo();

    void dialogPrepare() override;

    const std::shared_ptr<GameplayContext>& context() const { return m_context; }
    Widgetry::RelativeLayout* relLayout() const { return m_layout; }
    Widgetry::IconButton* playButton() const { return m_play; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeInfo();

    std::shared_ptr<GameplayContext> m_context;
    Widgetry::RelativeLayout* m_layout = nullptr;
    Widgetry::IconButton* m_play = nullptr;
    std::shared_ptr<RenderText> m_info;
    int m_titleId = -1;
    int m_tempoId = -1;
};

} // namespace Playfield
