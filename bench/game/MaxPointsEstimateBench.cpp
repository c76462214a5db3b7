// The maximum-points estimate runs on the GUI thread when an exercise is opened, so it must be quick.
// It plays a perfect game of a bundled score, repeated to three minutes, in blocks of 50 silent
// frames; the floor is the FFT driver alone fed the same samples in the same blocks.

#include <Tunetrail/TunetrailFactory.h>

#include <Playfield/GameplayContext.h>
#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>
#include <Signalry/FFTDriver.h>

#include <QFile>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr double targetSeconds = 180.0;
constexpr int sampleRate = 44100;
constexpr int blockFrames = 50;

std::shared_ptr<Scorebase::Song> parse(const QByteArray& xml)
{
    Scorebase::MusicXMLParser parser;
    return parser.parseXML(xml, Scorebase::MusicXMLParser::Params()) ? parser.asSong() : nullptr;
}

// The bundled violin melody with its bars written out again and again until it lasts three minutes.
std::shared_ptr<Playfield::GameplayContext> threeMinuteContext()
{
    QFile file(QStringLiteral(KORV_SCORES_DIR "/violin-melody.musicxml"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray original = file.readAll();
    const auto once = parse(original);
    if (!once)
        return {};
    const double seconds = once->timing()->songDurationSeconds();
    const int copies = static_cast<int>(std::ceil(targetSeconds / seconds));

    const QString text = QString::fromUtf8(original);
    const qsizetype partEnd = text.lastIndexOf(QStringLiteral("</part>"));
    const QRegularExpression measureRe(
        QStringLiteral("<measure number=\"\\d+\"[^>]*>.*?</measure>"), QRegularExpression::DotMatchesEverythingOption);
    QStringList measures;
    for (auto it = measureRe.globalMatch(text); it.hasNext();)
        measures << it.next().captured(0);
    // The copies leave out the first bar's attributes and tempo, which stay as they were.
    QString body;
    int number = static_cast<int>(measures.size());
    for (int copy = 1; copy < copies; ++copy) {
        for (QString measure : measures) {
            measure.replace(QRegularExpression(QStringLiteral("<attributes>.*?</attributes>"),
                                QRegularExpression::DotMatchesEverythingOption),
                QString());
            measure.replace(QRegularExpression(QStringLiteral("<measure number=\"\\d+\"")),
                QStringLiteral("<measure number=\"%1\"").arg(++number));
            body += measure;
        }
    }
    QString repeated = text;
    repeated.insert(partEnd, body);
    auto song = parse(repeated.toUtf8());
    if (!song)
        return {};
    auto context = std::make_shared<Playfield::GameplayContext>();
    context->setSong(song, true);
    return context;
}

const std::shared_ptr<Playfield::GameplayContext>& context()
{
    static const std::shared_ptr<Playfield::GameplayContext> s_context = [] {
        auto made = threeMinuteContext();
        if (!made) {
            std::fprintf(stderr, "bench_game: the bundled score could not be read\n");
            std::exit(1);
        }
        return made;
    }();
    return s_context;
}

void maxPointsEstimate(benchmark::State& state)
{
    Tunetrail::TunetrailFactory factory;
    const auto& live = context();
    float points = 0.0f;
    for (auto _ : state) {
        points = factory.estimateMaxPoints(live);
        benchmark::DoNotOptimize(points);
    }
    state.counters["song_s"] = live->timing()->songDurationSeconds();
    state.counters["points"] = points;
}

void fftDriverFloor(benchmark::State& state)
{
    const double seconds = context()->timing()->songDurationSeconds();
    const int samples = static_cast<int>(float(seconds) * float(sampleRate));
    const int blocks = (samples + blockFrames - 1) / blockFrames;
    const std::array<float, blockFrames> silence{};
    for (auto _ : state) {
        Signalry::FFTDriver driver;
        if (!driver.prepare(float(sampleRate), 0.08f)) {
            state.SkipWithError("FFT driver refused the rate");
            return;
        }
        for (int i = 0; i < blocks; ++i)
            driver.input(silence.data(), blockFrames);
        benchmark::ClobberMemory();
    }
    state.counters["song_s"] = seconds;
}

} // namespace

BENCHMARK(maxPointsEstimate)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(fftDriverFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
