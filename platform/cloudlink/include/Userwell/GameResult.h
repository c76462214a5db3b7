#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace Userwell {

// One finished or interrupted game as the results store keeps it.
struct GameResult
{
    QByteArray exerciseId;
    QString title;
    QString instrument;
    QDateTime dateUtc;
    int points = 0;
    int maximum = 0;
    bool interrupted = false;
};

// What the exercise list shows of an exercise: the best points of its games that ran to the end, and
// the most points it can give as last estimated.
struct BestResult
{
    QByteArray exerciseId;
    int bestPoints = 0;
    int maximum = 0;
    int games = 0;
};

} // namespace Userwell
