/*
 * Shows the end of a game: confetti, a headline and the points, and reports when the picture has
 * stood long enough. loadData prepares the confetti, gameFinished reads the result and starts the
 * clock, update advances it and render draws the picture for the elapsed time. Before
 * gameFinished, update and render do nothing.
 */
#include <Playfield/GameStatePitchCounts.h>
#include <Playfield/GameplayContainer.h>
#include <Playfield/GameplayContext.h>
#include <Playfield/RenderCongratulations.h>
#include <Playfield/SoundEffectPlayer.h>
#include <Playfield/UIColors.h>

#include <Basalt/Trace.h>

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <random>

namespace Playfield {

// A negative, infinite or NaN timeout becomes 2 seconds. Zero is accepted and runs out at the
// first valid update.
RenderCongratulations::RenderCongratulations(
    std::shared_ptr<GameplayContext> context, QWidget* widget, double timeoutSeconds)
    : m_context(std::move(context))
    , m_widget(widget)
    , m_timeout(std::isfinite(timeoutSeconds) && timeoutSeconds >= 0.0 ? timeoutSeconds : 2.0)
{ }

RenderCongratulations::~RenderCongratulations() = default;

void RenderCongratulations::readResult()
{
    // The numbers are taken over into members, so the picture does not change if the container
    // does later. Without a context or container they are 0.
    const std::shared_ptr<GameplayContainer> container = m_context ? m_context->gameplayContainer() : nullptr;
    m_points = container ? container->points() : 0;
    m_played = container ? container->playedPitchCount() : 0;
    m_required = container ? container->requiredPitchCount() : 0;
    const bool earned = GameStatePitchCounts::giveApplause(m_played, m_required);
    m_headline = earned ? tr("Well played!") : tr("Keep practising!");
}

void RenderCongratulations::loadData()
{
    readResult();

    // The same burst every time, so pictures of it compare.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const QColor colours[] = {UIColors::instance().accent, UIColors::instance().good, UIColors::instance().medium,
        UIColors::instance().bad, QColor(0x8e, 0x44, 0xad)};
    m_pieces.clear();
    for (int i = 0; i < 90; ++i) {
        Piece piece;
        // Positions are fractions of the view: pieces start between 0.4 and 0.6 across and at 0.55
        // down.
        piece.start = QPointF(0.5 + (unit(random) - 0.5) * 0.2, 0.55);
        // Between 0.15 and 0.85 of a half turn, or 27 to 153 degrees, so every piece starts
        // upwards. The sine is negated below because y grows downwards.
        const float angle = static_cast<float>(M_PI) * (0.15f + 0.7f * unit(random));
        const float speed = 0.5f + 0.6f * unit(random);
        piece.velocity = QPointF(std::cos(angle) * speed * 0.6f, -std::sin(angle) * speed);
        piece.spin = 2.0f + 8.0f * unit(random);
        // Taken in turn, so each of the five colours gets 18 of the 90 pieces.
        piece.colour = colours[i % 5];
        m_pieces.push_back(piece);
    }
}

void RenderCongratulations::setSoundEffectPlayer(SoundEffectPlayer* player)
{
    // May be null; gameFinished then does without the sound.
    m_player = player;
}

void RenderCongratulations::gameFinished()
{
    // Makes the call work even when loadData was not called before.
    if (m_pieces.empty())
        loadData();
    // The game has been played since the data was loaded at its start.
    readResult();
    // A second call starts the animation from the beginning and lets the timeout fire again.
    m_running = true;
    m_elapsed = 0.0;
    m_timedOut = false;
    // The same test as in readResult, so the applause goes with the headline "Well played!".
    if (GameStatePitchCounts::giveApplause(m_played, m_required)) {
        m_applauded = true;
        if (m_player)
            m_player->play("applause");
    }
    Basalt::Trace::info(
        "RenderCongratulations::gameFinished # points %d played %d of %d", m_points, m_played, m_required);
}

void RenderCongratulations::update(float seconds)
{
    // A single NaN added to the clock would stay in it, and a negative step would run the
    // animation backwards.
    if (!m_running || !std::isfinite(seconds) || seconds < 0.0f)
        return;
    m_elapsed += seconds;
    // The clock keeps running after the timeout, so the confetti goes on falling, but the signal
    // is sent once per finished game.
    if (m_timedOut || m_elapsed < m_timeout)
        return;
    m_timedOut = true;
    emit timeout();
    // Called by name, so the widget must offer an invokable levelReady. Queued, so it runs from
    // the event loop after update has returned.
    if (m_widget)
        QMetaObject::invokeMethod(m_widget.data(), "levelReady", Qt::QueuedConnection);
}

void RenderCongratulations::render(Context& context)
{
    if (!m_running)
        return;
    QPainter& painter = context.painter();
    const QRectF view = context.viewRect();
    const double t = m_elapsed;
    const double fadeIn = std::clamp(t / 0.4, 0.0, 1.0);

    // Confetti thrown up from below the middle, falling back under gravity.
    painter.setPen(Qt::NoPen);
    for (const Piece& piece : m_pieces) {
        const double x = piece.start.x() + piece.velocity.x() * t;
        // A piece thrown straight up at speed 1 is at 0.55 - 1 + 0.45 = 0 after one second, the
        // top edge of the view.
        const double y = piece.start.y() + piece.velocity.y() * t + 0.45 * t * t;
        if (y > 1.1)
            continue;
        const QPointF at(view.left() + x * view.width(), view.top() + y * view.height());
        painter.save();
        painter.translate(at);
        // The spin is in radians per second and 57.3 turns it into the degrees QPainter expects; a
        // spin of 2 is about 115 degrees per second.
        painter.rotate(piece.spin * t * 57.3);
        painter.setBrush(piece.colour);
        const double size = view.height() * 0.018;
        painter.drawRect(QRectF(-size, -size * 0.5, 2 * size, size));
        painter.restore();
    }

    // Spans 0.28 to 0.72 of the width and 0.3 to 0.64 of the height, so it sits a little above the
    // middle.
    const QRectF plate(view.center().x() - view.width() * 0.22, view.center().y() - view.height() * 0.2,
        view.width() * 0.44, view.height() * 0.34);
    QColor panel = UIColors::instance().panel;
    // Multiplied rather than set, so a translucent panel colour ends at its own opacity.
    panel.setAlphaF(panel.alphaF() * fadeIn);
    painter.setBrush(panel);
    painter.drawRoundedRect(plate, view.height() * 0.03, view.height() * 0.03);

    QColor text = UIColors::instance().text;
    text.setAlphaF(fadeIn);
    painter.setPen(text);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(std::max(1, static_cast<int>(view.height() * 0.07)));
    painter.setFont(font);
    painter.drawText(QRectF(plate.left(), plate.top() + plate.height() * 0.08, plate.width(), plate.height() * 0.4),
        Qt::AlignCenter, m_headline);
    font.setPixelSize(std::max(1, static_cast<int>(view.height() * 0.1)));
    painter.setFont(font);
    QColor points = UIColors::instance().accent;
    points.setAlphaF(fadeIn);
    painter.setPen(points);
    // The points count up during the first second.
    const int shown = static_cast<int>(std::lround(m_points * std::clamp(t / 1.0, 0.0, 1.0)));
    // Half a second in, 300 points read 150; after the first second the full number stands.
    painter.drawText(QRectF(plate.left(), plate.top() + plate.height() * 0.45, plate.width(), plate.height() * 0.45),
        Qt::AlignCenter, tr("%1 points").arg(shown));
}

} // namespace Playfield
