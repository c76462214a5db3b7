/*
 * Shows the exercise title, the tempo and a play button before a game starts. The button is placed
 * on construction, the texts only when dialogPrepare adds them to the render stack; from then on
 * each resize lays them out again. Painting fills the background first and leaves the rest to the
 * base class.
 */
#include <Playfield/GameDataPaths.h>
#include <Playfield/GameplayContext.h>
#include <Playfield/PreGameWidget.h>
#include <Playfield/RenderText.h>
#include <Playfield/UIColors.h>

#include <Widgetry/IconButton.h>
#include <Widgetry/PixelDimensions.h>
#include <Widgetry/RelativeLayout.h>

#include <Scorebase/SequenceTrack.h>
#include <Scorebase/TempoSequenceEvent.h>

#include <QPainter>

#include <cmath>

namespace Playfield {

PreGameWidget::PreGameWidget(std::shared_ptr<GameplayContext> context, QWidget* parent)
    : RenderStackWidget(parent)
    , m_context(std::move(context))
    , m_layout(new Widgetry::RelativeLayout(this))
    , m_info(std::make_shared<RenderText>())
{
    setObjectName(QStringLiteral("preGameWidget"));
    setAutoFillBackground(false);
    m_play = new Widgetry::IconButton(GameDataPaths::buttonPath(QStringLiteral("play.svg")), this, false);
    m_play->setObjectName(QStringLiteral("playButton"));
    // Centred across the width: 0.42 + 0.16 / 2 = 0.5.
    m_layout->addWidget(m_play, QRectF(0.42, 0.64, 0.16, 0.22), 1.0f);
    connect(m_play, &QAbstractButton::clicked, this, [this] { playPressed(); });
}

PreGameWidget::~PreGameWidget() = default;

std::shared_ptr<Scorebase::TempoSequenceEvent> PreGameWidget::firstTempo()
{
    // The result is null without a context, without a sequence, or when the sequence holds no
    // tempo event, so callers have to test it.
    if (!m_context || !m_context->sequence())
        return {};
    const auto tempos = m_context->sequence()->eventsByType<Scorebase::TempoSequenceEvent>();
    return tempos.empty() ? nullptr : tempos.front();
}

void PreGameWidget::dialogPrepare()
{
    renderStack().appendObject(m_info);
    placeInfo();
}

void PreGameWidget::placeInfo()
{
    // The old texts go first; otherwise each resize would leave another copy behind at the former
    // position.
    m_info->eraseItem(m_titleId);
    m_info->eraseItem(m_tempoId);
    const float body = Widgetry::PixelDimensions::bodyTextFontSizePx();
    const QString title = m_context ? m_context->exerciseTitle() : QString();
    m_titleId = m_info->addText(QRectF(0, height() * 0.46, width(), height() * 0.08), 0x84, title, 1.6f * body,
        UIColors::instance().text, 1, false);
    // Stays 0 without a song, which leaves out the tempo line. Asking the context anyway would
    // show its default tempo as if it were the song's.
    float qpm = 0.0f;
    int countIn = 0;
    if (m_context && m_context->song())
        m_context->getInitialTempoNominal(qpm, countIn);
    if (qpm > 0.0f && std::isfinite(qpm)) {
        // The tempo shown is the one that will be played: 120 at a speed factor of 0.75 reads 90.
        m_tempoId = m_info->addText(QRectF(0, height() * 0.54, width(), height() * 0.06), 0x84,
            tr("Tempo %1").arg(static_cast<int>(std::lround(qpm * m_context->options().speedFactor()))), body,
            UIColors::instance().text, 0, false);
    }
}

void PreGameWidget::resizeEvent(QResizeEvent* event)
{
    RenderStackWidget::resizeEvent(event);
    // Resizes before dialogPrepare need no layout, since dialogPrepare places the texts at the
    // size the widget has by then.
    if (renderStack().contains(m_info))
        placeInfo();
}

void PreGameWidget::paintEvent(QPaintEvent* event)
{
    {
        // The inner scope ends this painter before the base class paints, because Qt allows only
        // one active painter on a widget at a time.
        QPainter painter(this);
        painter.fillRect(rect(), UIColors::instance().background);
    }
    RenderStackWidget::paintEvent(event);
}

} // namespace Playfield
