#include <ScorePlayer/PlayScoreCommand.h>

#include <QCoreApplication>

#include <clocale>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Numbers in traces and files are written the same way on every machine.
    std::setlocale(LC_NUMERIC, "C");
    return ScorePlayer::PlayScoreCommand::run(QCoreApplication::arguments());
}
