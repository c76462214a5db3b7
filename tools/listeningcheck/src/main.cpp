// listeningcheck: the accuracy gates of the listening chain over the bundled scores. Prints a table
// and exits 1 when a gate fails (2 for bad arguments).

#include "ListeningCheck.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ListeningCheck::Checker::Options options;
    options.scoresDir = QStringLiteral(KORV_SCORES_DIR);
    // The program name is dropped here, so index 0 is the first real option.
    const QStringList arguments = app.arguments().mid(1);
    // An option with a value steps i past that value, whatever it looks like: "--only --short"
    // looks for the text "--short" and leaves the short set off. When such an option comes last,
    // its bound test fails and it ends in the usage branch with exit code 2.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--short")) {
            options.shortSet = true;
        } else if (a == QLatin1String("--scores") && i + 1 < arguments.size()) {
            options.scoresDir = arguments[++i];
        } else if (a == QLatin1String("--verbose")) {
            options.verbose = true;
        } else if (a == QLatin1String("--only") && i + 1 < arguments.size()) {
            options.only = arguments[++i];
        } else if (a == QLatin1String("--work") && i + 1 < arguments.size()) {
            options.workDir = arguments[++i];
        } else {
            std::fprintf(stderr, "usage: listeningcheck [--short] [--verbose] [--only TEXT] [--scores DIR] [--work DIR]\n");
            return 2;
        }
    }
    ListeningCheck::Checker checker(options);
    const auto results = checker.run();
    std::fputs(qPrintable(ListeningCheck::Checker::table(results)), stdout);
    // With no results the loop below would find no failure and return 0, so a folder without
    // usable scores has to fail here.
    if (results.empty()) {
        std::fprintf(stderr, "listeningcheck: no score could be checked in %s\n", qPrintable(options.scoresDir));
        return 1;
    }
    for (const auto& r : results)
        if (!r.pass)
            return 1;
    return 0;
}
