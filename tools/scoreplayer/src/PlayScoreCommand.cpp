/*
 * Turns a command line into one performance and an exit code. The arguments are checked first,
 * then the score is loaded, its tracks are seated on one synthesizer, and that pair goes either to
 * the file renderer or to the audio graph. Each stage needs the result of the one before and
 * returns at once on failure, so no sound or file is begun for a score that did not load.
 */
#include <ScorePlayer/PlayScoreCommand.h>

#include <ScorePlayer/ExampleOrchestra.h>
#include <ScorePlayer/GraphPlayer.h>
#include <ScorePlayer/ScoreFile.h>
#include <ScorePlayer/SongRenderer.h>

#include <Scorebase/Song.h>

#include <Toneforge/Synthesizer.h>

#include <Audioweave/RtAudioDriver.h>

#include <QCommandLineParser>

#include <cstdio>

namespace ScorePlayer {

namespace {

void say(FILE* stream, const QString& text)
{
    std::fprintf(stream, "%s\n", qUtf8Printable(text));
    // Flushed because playing blocks for the whole song: without it, a buffered "playing" line
    // could show up only after the music ends.
    std::fflush(stream);
}

} // namespace

int PlayScoreCommand::run(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays a MusicXML score on the example instruments: into a WAV file (mono, 44100 Hz) with --output, "
        "otherwise on the sound card."));
    const QCommandLineOption helpOption(
        {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Write the performance to <file> instead of playing it."), QStringLiteral("file"));
    parser.addOption(helpOption);
    parser.addOption(outputOption);
    parser.addPositionalArgument(QStringLiteral("score"), QStringLiteral("The MusicXML file to play."));

    const QString usage = QStringLiteral("Usage: playscore [--output file.wav] score.musicxml");
    // parse() only reports a problem, where process() would end the program itself; this keeps the
    // exit code in the hands of run's caller.
    if (!parser.parse(arguments)) {
        say(stderr, QStringLiteral("playscore: %1\n%2").arg(parser.errorText(), usage));
        return 2;
    }
    if (parser.isSet(helpOption)) {
        say(stdout, parser.helpText());
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        say(stderr, usage);
        return 2;
    }

    QString error;
    std::shared_ptr<Scorebase::Song> song = ScoreFile::load(positional.first(), &error);
    if (!song) {
        say(stderr, QStringLiteral("playscore: %1").arg(error));
        return 1;
    }
    // Seating changes the song itself, moving its notes to one channel per track, so it must come
    // before either way of playing.
    std::shared_ptr<Toneforge::Synthesizer> synthesizer = ExampleOrchestra::seat(*song);
    if (!synthesizer) {
        say(stderr, QStringLiteral("playscore: no instrument for %1").arg(positional.first()));
        return 1;
    }
    // This includes the tail and is rounded up to whole cycles: a 10 s song needs 11 s, or 7579.7
    // cycles, so 7580 cycles of 64 frames give 485120 frames, shown as 11.0 s.
    const double seconds = double(SongRenderer::frameCount(*song)) / SongRenderer::sampleRate;

    if (parser.isSet(outputOption)) {
        const QString output = parser.value(outputOption);
        if (!SongRenderer::renderToFile(song, *synthesizer, output)) {
            say(stderr, QStringLiteral("playscore: could not write %1").arg(output));
            return 1;
        }
        const size_t tracks = song->trackCount();
        say(stdout,
            QStringLiteral("playscore: wrote %1 (%2 s, %3 %4)")
                .arg(output)
                .arg(seconds, 0, 'f', 1)
                .arg(tracks)
                .arg(tracks == 1 ? QStringLiteral("track") : QStringLiteral("tracks")));
        return 0;
    }

    say(stdout, QStringLiteral("playscore: playing %1 (%2 s)").arg(positional.first()).arg(seconds, 0, 'f', 1));
    if (!GraphPlayer::play(song, synthesizer, std::make_shared<Audioweave::RtAudioDriver>())) {
        say(stderr, QStringLiteral("playscore: could not play on the sound card; write a file with --output file.wav"));
        return 1;
    }
    return 0;
}

} // namespace ScorePlayer
