/*
 * Shows the choices before a melody game and starts the game from them. The context's options hold
 * the choices: a click changes them first, then the marks are redrawn from them, so buttons and
 * options agree. dialogPrepare builds the buttons, updateLayout places them by fractions, and each
 * paint moves the labels to where the buttons really stand. Play asks the frame for audio, and the
 * game starts on this same context in the callback.
 */
#include "GameStart.h"

#include <Tunetrail/PreTunetrailWidget.h>

#include <Audioweave/DSPNetwork.h>
#include <Basalt/Trace.h>
#include <Playfield/ButtonRole.h>
#include <Playfield/GameControlWidget.h>
#include <Playfield/GameDataPaths.h>
#include <Playfield/GameOptions.h>
#include <Playfield/GameplayContext.h>
#include <Playfield/RenderStack.h>
#include <Playfield/RenderText.h>
#include <Playfield/UIColors.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/TempoSequenceEvent.h>
#include <Widgetry/IconButton.h>
#include <Widgetry/KorvMessageBox.h>
#include <Widgetry/PixelDimensions.h>
#include <Widgetry/RelativeLayout.h>
#include <Widgetry/StyleUtils.h>

#include <algorithm>

using Basalt::Trace;
using Playfield::GameOptions;
using Playfield::GameplayContext;
using Widgetry::IconButton;

namespace Tunetrail {

namespace {

constexpr int centeredText = 0x84;

// Button rectangles are fractions for the relative layout. Label rectangles are only starting
// values: placeLabels overwrites them with pixels taken from the buttons.
struct Placement
{
    QRectF metronome;
    QRectF piano;
    QRectF backgroundLabel;
    QRectF withoutTempoChanges;
    QRectF withTempoChanges;
    QRectF tempoLabel;
};

// Both sets are built once and live on, so the returned reference stays valid. The steady set
// leaves the tempo rectangles empty, as no tempo button or label is made for it.
const Placement& placement(bool tempoChanges)
{
    static const Placement steady{QRectF(0.3, 0.1, 0.15, 0.25), QRectF(0.55, 0.1, 0.15, 0.25), QRectF(50, 70, 500, 70),
        QRectF(), QRectF(), QRectF()};
    static const Placement changing{QRectF(0.15, 0.15, 0.1, 0.2), QRectF(0.28, 0.15, 0.15, 0.2),
        QRectF(170, 10, 500, 50), QRectF(0.6, 0.15, 0.15, 0.2), QRectF(0.78, 0.15, 0.15, 0.2),
        QRectF(670, 10, 500, 50)};
    return tempoChanges ? changing : steady;
}

// Sets only the class and the check mark; the callers reapply the style afterwards.
void markSelected(IconButton* button, IconButton* checkMark, bool selected)
{
    if (!button)
        return;
    button->setCSSClass(selected ? "selected" : nullptr);
    if (checkMark)
        checkMark->setVisible(selected);
}

} // namespace

// Makes no buttons; that waits for dialogPrepare. m_alive dies with the widget, which lets a late
// audio callback find out that the dialog is gone.
PreTunetrailWidget::PreTunetrailWidget(std::shared_ptr<GameplayContext> context, QWidget* parent)
    : PreGameWidget(std::move(context), parent)
    , m_alive(std::make_shared<PreTunetrailWidget*>(this))
    , m_labels(std::make_shared<Playfield::RenderText>())
{
    setObjectName(QStringLiteral("preTunetrailWidget"));
}

PreTunetrailWidget::~PreTunetrailWidget() = default;

Playfield::DialogTypeId PreTunetrailWidget::dialogType() const
{
    return Playfield::DialogTypeId("PreTunetrailWidget");
}

Playfield::Dialog::Coverage PreTunetrailWidget::dialogCoverage() const
{
    return CoverageBelowTopBar;
}

QString PreTunetrailWidget::dialogTopBarText() const
{
    return context() ? context()->exerciseTitle() : QString();
}

// Gives an empty function without a context. Dialogs made by repeated calls of the returned
// function share the one copy taken here.
Playfield::Dialog::Recreate PreTunetrailWidget::dialogRecreate() const
{
    if (!context())
        return {};
    // Taken now, so the dialog made later shows the choices as they were when this one was left.
    std::shared_ptr<GameplayContext> copy = context()->copy();
    return [copy](Playfield::GameControlWidget* control) -> QWidget* { return new PreTunetrailWidget(copy, control); };
}

void PreTunetrailWidget::addedToGameControlWidget(Playfield::GameControlWidget*)
{
    playSoundEffect("pre-tunetrail-widget");
}

// Null without a context, a sequence or a tempo event.
std::shared_ptr<Scorebase::TempoSequenceEvent> PreTunetrailWidget::firstTempo()
{
    const auto& track = context() ? context()->sequence() : nullptr;
    if (!track)
        return {};
    const auto tempos = track->eventsByType<Scorebase::TempoSequenceEvent>();
    return tempos.empty() ? nullptr : tempos.front();
}

// Asks the song, not the player's option, and a missing context, song or timing counts as a steady
// tempo.
bool PreTunetrailWidget::hasTempoChanges() const
{
    const auto& song = context() ? context()->song() : nullptr;
    const auto timing = song ? song->timing() : nullptr;
    return timing && timing->hasTempoChanges();
}

void PreTunetrailWidget::dialogPrepare()
{
    PreGameWidget::dialogPrepare();
    // The frame prepares a dialog once; the choices are made once.
    if (!context() || m_metronome)
        return;
    const bool tempoChanges = hasTempoChanges();
    // Must come before the buttons: the first marks are read from the options filled here. Under
    // another kind of parent the context keeps the options it came with.
    if (auto* control = qobject_cast<Playfield::GameControlWidget*>(parentWidget())) {
        context()->setUserContext(control->userContext());
        control->fillGameOptions(context()->options());
    }
    // Returns a click handler that holds its accompaniment by value, since it outlives this
    // function.
    auto toggle = [this](int accompaniment) {
        return [this, accompaniment] {
            context()->options().toggleAccompaniment(accompaniment);
            updateAccompanimentSelection();
        };
    };
    m_metronome = addOptionButton("metronome.svg", toggle(GameOptions::AccompanimentMetronome), m_metronomeCheck);
    m_piano = addOptionButton("piano-keyboard-segment.svg", toggle(GameOptions::AccompanimentPiano), m_pianoCheck);
    updateAccompanimentSelection();
    renderStack().appendObject(m_labels);
    if (tempoChanges) {
        // Sets a fixed value instead of toggling, so a second click on the chosen button changes
        // nothing.
        auto tempoChoice = [this](bool remove) {
            return [this, remove] {
                context()->options().setRemoveTempoChanges(remove);
                updateTempoVariationSelection();
            };
        };
        m_withTempo = addOptionButton("with-tempo-changes.svg", tempoChoice(false), m_withTempoCheck);
        m_withoutTempo = addOptionButton("without-tempo-changes.svg", tempoChoice(true), m_withoutTempoCheck);
        updateTempoVariationSelection();
    }
    updateLayout();
}

IconButton* PreTunetrailWidget::addOptionButton(
    const char* image, const std::function<void()>& onClick, IconButton*& checkMark)
{
    auto* button = new IconButton(Playfield::GameDataPaths::buttonPath(QString::fromLatin1(image)), this, false);
    // The name is the part before the first dot: "piano-keyboard-segment.svg" gives
    // "piano-keyboard-segment".
    button->setObjectName(QString::fromLatin1(image).section('.', 0, 0));
    button->setDrawDefaultBackground(true);
    connect(button, &QAbstractButton::clicked, this, onClick);
    checkMark = addCheckButton(button);
    // The check mark is a button of its own over the upper right quarter and takes the clicks
    // there, so it needs the same handler.
    connect(checkMark, &QAbstractButton::clicked, this, onClick);
    button->show();
    return button;
}

IconButton* PreTunetrailWidget::addCheckButton(QWidget* parent)
{
    auto* check = new IconButton(Playfield::GameDataPaths::buttonPath(Playfield::ButtonRoleCheckMark), parent, false);
    check->setObjectName(QStringLiteral("checkMark"));
    auto* layout = new Widgetry::RelativeLayout(parent);
    layout->addWidget(check, QRectF(0.5, 0.0, 0.5, 0.5));
    return check;
}

void PreTunetrailWidget::updateAccompanimentSelection()
{
    const GameOptions& options = context()->options();
    Trace::info("PreTunetrailWidget::updateAccompanimentSelection # %d", options.accompaniment());
    markSelected(m_metronome, m_metronomeCheck, options.hasAccompaniment(GameOptions::AccompanimentMetronome));
    markSelected(m_piano, m_pianoCheck, options.hasAccompaniment(GameOptions::AccompanimentPiano));
    Widgetry::StyleUtils::applyStyleRecursively(this, style());
}

// One flag drives both marks, so exactly one of the two buttons is selected.
void PreTunetrailWidget::updateTempoVariationSelection()
{
    const bool remove = context()->options().removeTempoChanges();
    markSelected(m_withoutTempo, m_withoutTempoCheck, remove);
    markSelected(m_withTempo, m_withTempoCheck, !remove);
    Widgetry::StyleUtils::applyStyleRecursively(this, style());
}

// Can run again at any time: each widget is cleared before it is added and each label erased
// before it is made anew, so nothing piles up. Tempo buttons that were not made are skipped.
void PreTunetrailWidget::updateLayout()
{
    const bool tempoChanges = hasTempoChanges();
    const Placement& place = placement(tempoChanges);
    Widgetry::RelativeLayout* layout = relLayout();
    const auto put = [layout](QWidget* widget, const QRectF& rect) {
        if (!widget)
            return;
        layout->clearWidget(widget);
        layout->addWidget(widget, rect, -1.0f, -1.0f, -1.0f);
    };
    put(m_metronome, place.metronome);
    put(m_piano, place.piano);
    put(m_withoutTempo, place.withoutTempoChanges);
    put(m_withTempo, place.withTempoChanges);

    const float size = 2.0f * Widgetry::PixelDimensions::bodyTextFontSizePx();
    const QColor color = Playfield::UIColors::instance().text;
    m_labels->eraseItem(m_backgroundLabel);
    m_backgroundLabel = m_labels->addText(place.backgroundLabel, centeredText, tr("BACKGROUND"), size, color, 0, false);
    m_labels->eraseItem(m_tempoLabel);
    // The erased id must not linger when no new tempo label follows.
    m_tempoLabel = -1;
    if (tempoChanges)
        m_tempoLabel = m_labels->addText(place.tempoLabel, centeredText, tr("TEMPO"), size, color, 0, false);
}

// Runs at each paint because the pixel geometry is known only once the layout has placed the
// buttons.
void PreTunetrailWidget::placeLabels()
{
    if (!m_metronome || !m_piano)
        return;
    const QRect metronome = m_metronome->geometry();
    // Above the buttons, however high they stand.
    const double top = std::max(50, metronome.top());
    // The label ends where the buttons begin: for a top of 100, y is 30 and the height 70. The
    // minimum of 50 keeps the height at 35 or more.
    const double y = 0.3 * top;
    const double height = 0.7 * top;
    const auto move = [](Playfield::RenderText::Item* item, const QRectF& rect) {
        item->rect = rect;
        item->pixelPlaced = true;
        item->layout = 1;
    };
    if (auto* item = m_labels->item(m_backgroundLabel)) {
        // Widens the label by a fifth of the span on either side, keeping it centred over the
        // pair: edges at 300 and 700 give x 220 and width 560.
        const double span = m_piano->geometry().right() - metronome.left();
        move(item, QRectF(metronome.left() - 0.2 * span, y, 1.4 * span, height));
    }
    if (auto* item = m_labels->item(m_tempoLabel); item && m_withoutTempo && m_withTempo) {
        // Relies on the button without tempo changes standing left of the other; swapping their
        // places would make the width negative.
        const double x = m_withoutTempo->geometry().left();
        move(item, QRectF(x, y, m_withTempo->geometry().right() - x, height));
    }
}

void PreTunetrailWidget::paintEvent(QPaintEvent* event)
{
    placeLabels();
    PreGameWidget::paintEvent(event);
}

void PreTunetrailWidget::setRenderType(TunetrailWidget::RenderOption option)
{
    // Only the staff notation is offered before a game.
    if (option != TunetrailWidget::RenderNotation)
        Trace::warning(
            "PreTunetrailWidget::setRenderType # Rendering option %d is currently not implemented", int(option));
}

void PreTunetrailWidget::playPressed()
{
    Trace::info("PreTunetrailWidget::playPressed");
    Playfield::GameControlWidget* control = Playfield::GameControlWidget::findGameControlParent(this);
    if (!control || m_startPending)
        return;
    // Blocks a second press while audio starts. Set before startDSP, because a callback run within
    // that call clears it, and setting it afterwards would leave Play blocked.
    m_startPending = true;
    // The callback may come after the dialog is destroyed; the lock then fails and nothing starts.
    std::weak_ptr<PreTunetrailWidget*> alive = m_alive;
    control->startDSP([alive, control] {
        const std::shared_ptr<PreTunetrailWidget*> self = alive.lock();
        if (self && *self)
            (*self)->startGame(control);
    });
    // Without audio the frame has told the player and will not call back; Play works again.
    if (!Audioweave::DSPNetwork::instance()->driver())
        m_startPending = false;
}

// Clears the pending flag first, so Play works again after a failed start.
void PreTunetrailWidget::startGame(Playfield::GameControlWidget* control)
{
    m_startPending = false;
    context()->setAudioSourceId(control->audioSourceId());
    // The game gets the dialog's parent, not the dialog, so it is not destroyed along with it. The
    // audio source is already set, as the game starts inside this call.
    if (QWidget* game = startMelodyGame(context(), parentWidget())) {
        dialogFinished(game);
        return;
    }
    Trace::error("PreTunetrailWidget::playPressed # start failed");
    Widgetry::KorvMessageBox::warning(this, tr("Something went wrong, sorry."), QMessageBox::Ok, QMessageBox::NoButton);
}

} // namespace Tunetrail
