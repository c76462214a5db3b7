#pragma once

#include <Scorebase/scorebase_export.h>

#include <QString>

class QProcessEnvironment;

namespace Scorebase {

// Converts score files with the notation program MuseScore, run from its command line as
// "program -o result input" (the result's format follows its file extension: .musicxml, .xml, .mid,
// .pdf ...). The program is started with an argument list, never through a shell, and on Qt's
// offscreen platform, so it needs no display.
//
// A conversion writes into a temporary file beside the output ("tmp-build-" and the output's name)
// and renames it into place only once the program ended in time with success and wrote a non-empty
// file; until then an existing output stays as it was.
class SCOREBASE_EXPORT MuseScore
{
public:
    // Generous: a large score takes MuseScore a while.
    static constexpr int defaultTimeoutMilliseconds = 30 * 60 * 1000;

    // Converts input into output. An empty program stands for locateApplicationBinary(). A program
    // still running after the time-out is killed. True when the conversion succeeded and output
    // holds its result; on false (traced) output is as it was before the call.
    [[nodiscard]] static bool convert(const QString& output, const QString& input, const QString& program,
        int timeoutMilliseconds = defaultTimeoutMilliseconds);
    // Like convert, unless output exists and was modified later than input: then true without
    // running anything. Holds output's path (Signalry::FileAccessLocker) for the whole check and
    // conversion, so that two conversions to one output never overlap.
    [[nodiscard]] static bool convertIfMissing(const QString& output, const QString& input, const QString& program,
        int timeoutMilliseconds = defaultTimeoutMilliseconds);

    // The program, searched once per process with findApplicationBinary on the process's
    // environment and remembered, also when nothing was found (then empty). Any thread.
    [[nodiscard]] static QString locateApplicationBinary();
    // The search itself: the environment's MUSESCORE when it is not empty (taken as it is), else the
    // first of mscore3, musescore3, mscore and musescore that is an executable on its PATH; empty
    // when there is none.
    static QString findApplicationBinary(const QProcessEnvironment& environment);
};

} // namespace Scorebase
