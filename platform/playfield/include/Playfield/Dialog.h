#pragma once

#include <Playfield/DialogTypeId.h>
#include <Playfield/playfield_export.h>

#include <QByteArray>
#include <QString>

#include <functional>

class QWidget;

namespace Playfield {

class GameControlWidget;

// A screen of the program's dialog flow: the pre-game dialog, a game. The control widget shows one
// at a time, keeps a history for going back and recreates earlier ones from their recreate function.
// The class is mixed into QWidget classes; the dialog's widget is the object itself.
class PLAYFIELD_EXPORT Dialog
{
public:
    using Recreate = std::function<QWidget*(GameControlWidget*)>;
    // How much of the control widget the dialog takes.
    enum Coverage { CoverageFull = 0, CoverageBelowTopBar = 1 };

    virtual ~Dialog();
    virtual void addedToGameControlWidget(GameControlWidget* control);
    virtual DialogTypeId dialogType() const = 0;
    // Empty when the dialog cannot be made again.
    virtual Recreate dialogRecreate() const;
    virtual void dialogPrepare();
    virtual Coverage dialogCoverage() const;
    virtual QString dialogTopBarText() const;

    // Leaves the dialog for the one the given number of steps back in the history (1 the one before).
    void back(int steps);
    // Hands the next screen (a dialog or a game widget) to the flow, which shows it instead of this one.
    void dialogFinished(QWidget* next);
    // The number of effects started (0 without a sound-effect player or a control widget).
    int playSoundEffect(const QByteArray& purpose);

    QWidget* dialogWidget() const;
    GameControlWidget* controlWidget() const;
};

} // namespace Playfield
