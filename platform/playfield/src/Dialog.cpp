#include <Playfield/Dialog.h>
#include <Playfield/DialogHistory.h>
#include <Playfield/DialogTypeId.h>
#include <Playfield/GameControlWidget.h>
#include <Playfield/SoundEffectPlayer.h>

#include <Basalt/Trace.h>

#include <QWidget>

#include <algorithm>
#include <cstring>

namespace Playfield {

DialogTypeId::DialogTypeId(const char* name)
{
    m_name.fill(0);
    if (name)
        std::strncpy(m_name.data(), name, maxNameLength);
}

Dialog::~Dialog() = default;

void Dialog::addedToGameControlWidget(GameControlWidget*) { }

Dialog::Recreate Dialog::dialogRecreate() const
{
    return {};
}

void Dialog::dialogPrepare() { }

Dialog::Coverage Dialog::dialogCoverage() const
{
    return CoverageFull;
}

QString Dialog::dialogTopBarText() const
{
    return {};
}

QWidget* Dialog::dialogWidget() const
{
    return dynamic_cast<QWidget*>(const_cast<Dialog*>(this));
}

GameControlWidget* Dialog::controlWidget() const
{
    return GameControlWidget::findGameControlParent(dialogWidget());
}

void Dialog::back(int steps)
{
    GameControlWidget* control = controlWidget();
    if (!control) {
        Basalt::Trace::warning("Dialog::back # %s has no control widget", dialogType().toByteArray().constData());
        return;
    }
    control->dialogBack(dialogWidget(), steps);
}

void Dialog::dialogFinished(QWidget* next)
{
    GameControlWidget* control = controlWidget();
    if (!control) {
        Basalt::Trace::warning(
            "Dialog::dialogFinished # %s has no control widget", dialogType().toByteArray().constData());
        return;
    }
    control->dialogFinished(dialogWidget(), next);
}

int Dialog::playSoundEffect(const QByteArray& purpose)
{
    GameControlWidget* control = controlWidget();
    SoundEffectPlayer* player = control ? control->soundEffectPlayer() : nullptr;
    return player && player->play(purpose) ? 1 : 0;
}

void DialogHistory::push(const DialogTypeId& type, Dialog::Recreate recreate)
{
    m_entries.push_back({type, std::move(recreate)});
}

DialogHistory::Entry DialogHistory::back(int steps)
{
    if (steps <= 0 || steps > count())
        return {};
    const size_t index = m_entries.size() - static_cast<size_t>(steps);
    Entry entry = m_entries[index];
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index), m_entries.end());
    return entry;
}

DialogHistory::Entry DialogHistory::latest(const DialogTypeId& type) const
{
    auto found = std::find_if(m_entries.rbegin(), m_entries.rend(), [&](const Entry& e) { return e.type == type; });
    return found == m_entries.rend() ? Entry() : *found;
}

void DialogHistory::clear()
{
    m_entries.clear();
}

} // namespace Playfield
