// Reading a large score: 4 parts of 2,000 measures, about 100,000 notes with beams, chords,
// tuplets, grace notes, slurs, fingerings, dynamics and words. The reference is parsing the same
// bytes into a QDomDocument alone, which the reader does first; the goal is the whole read within
// twice that. Peak memory is measured in a child process per variant: what the read adds to the
// resident set at its highest.

#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/SequenceTrack.h>

#include <QByteArray>
#include <QDomDocument>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

using Scorebase::MusicXMLParser;

namespace {

constexpr int partCount = 4;
constexpr int measureCount = 2000;

QByteArray pitch(int measure, int index)
{
    static const char* const steps[] = {"C", "D", "E", "F", "G", "A", "B"};
    const int degree = (measure * 3 + index * 2) % 14;
    return QByteArray("<pitch><step>") + steps[degree % 7] + "</step><octave>" + QByteArray::number(4 + degree / 7)
        + "</octave></pitch>";
}

QByteArray note(int measure, int index, int duration, const char* type, const QByteArray& extra = {})
{
    return "<note default-x=\"" + QByteArray::number(20 + index * 15) + "\" default-y=\"-20\">" + pitch(measure, index)
        + "<duration>" + QByteArray::number(duration) + "</duration><voice>1</voice><type>" + type
        + "</type><stem>up</stem>" + extra + "</note>\n";
}

// 12 or 13 notes in 4/4 with 12 divisions to the quarter.
QByteArray measure(int number)
{
    QByteArray m = "<measure number=\"" + QByteArray::number(number + 1) + "\" width=\"240\">\n";
    if (number == 0) {
        m += "<attributes><divisions>12</divisions><key><fifths>1</fifths></key><time><beats>4</beats>"
             "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>\n"
             "<direction placement=\"above\"><direction-type><metronome><beat-unit>quarter</beat-unit>"
             "<per-minute>96</per-minute></metronome></direction-type><sound tempo=\"96\"/></direction>\n";
    }
    if (number % 8 == 0) {
        m += QByteArray("<direction><direction-type><dynamics><") + (number % 16 ? "f" : "p")
            + "/></dynamics></direction-type></direction>\n"
              "<direction><direction-type><words font-size=\"10\">dolce</words></direction-type></direction>\n";
    }
    m += note(number, 0, 6, "eighth",
        "<beam number=\"1\">begin</beam><notations><slur type=\"start\" number=\"1\"/>"
        "<technical><fingering>1</fingering></technical></notations>");
    m += note(number, 1, 6, "eighth",
        "<beam number=\"1\">end</beam><notations><slur type=\"stop\" number=\"1\"/></notations>");
    m += "<note><grace/>" + pitch(number, 2) + "<voice>1</voice><type>eighth</type></note>\n";
    m += note(number, 3, 12, "quarter", "<notations><articulations><staccato/></articulations></notations>");
    m += "<note><chord/>" + pitch(number, 4) + "<duration>12</duration><voice>1</voice><type>quarter</type></note>\n";
    for (int i = 0; i < 4; ++i) {
        const char* beam = i == 0 ? "begin" : i == 3 ? "end" : "continue";
        m += note(number, 5 + i, 3, "16th",
            QByteArray("<beam number=\"1\">") + beam + "</beam><beam number=\"2\">" + beam + "</beam>");
        if (i == 0 && number % 2 == 0)
            m += "<note><chord/>" + pitch(number, 9)
                + "<duration>3</duration><voice>1</voice><type>16th</type></note>\n";
    }
    for (int i = 0; i < 3; ++i) {
        const char* beam = i == 0 ? "begin" : i == 2 ? "end" : "continue";
        QByteArray extra = "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
                           "</time-modification><beam number=\"1\">"
            + QByteArray(beam) + "</beam>";
        if (i != 1)
            extra += QByteArray("<notations><tuplet type=\"") + (i == 0 ? "start" : "stop") + "\"/></notations>";
        m += note(number, 10 + i, 4, "eighth", extra);
    }
    return m + "</measure>\n";
}

const QByteArray& largeScore()
{
    static const QByteArray score = [] {
        QByteArray s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n"
                       "<work><work-title>Large</work-title></work>\n<part-list>\n";
        const char* const names[] = {"Violin I", "Violin II", "Viola", "Violoncello"};
        for (int p = 0; p < partCount; ++p) {
            s += "<score-part id=\"P" + QByteArray::number(p + 1) + "\"><part-name>" + names[p]
                + "</part-name></score-part>\n";
        }
        s += "</part-list>\n";
        for (int p = 0; p < partCount; ++p) {
            s += "<part id=\"P" + QByteArray::number(p + 1) + "\">\n";
            for (int m = 0; m < measureCount; ++m)
                s += measure(m);
            s += "</part>\n";
        }
        return s + "</score-partwise>\n";
    }();
    return score;
}

// The most a child process running the work had resident beyond what it started with, in MiB.
double peakMiBInChild(const std::function<void()>& work)
{
    auto peakKiB = [](const std::function<void()>& run) -> long {
        const pid_t child = fork();
        if (child == 0) {
            run();
            _exit(0);
        }
        int status = 0;
        rusage usage{};
        if (child < 0 || wait4(child, &status, 0, &usage) != child)
            return 0;
        return usage.ru_maxrss;
    };
    const long baseline = peakKiB([] {});
    const long peak = peakKiB(work);
    return double(peak - baseline) / 1024.0;
}

struct Peaks
{
    double dom = 0.0;
    double read = 0.0;
};

// Measured before any timed run, so that both children start from the same heap: a heap that
// earlier runs left resident would hide what a run needs.
const Peaks& peaks()
{
    static const Peaks measured = [] {
        const QByteArray& bytes = largeScore();
        Peaks result;
        result.dom = peakMiBInChild([&bytes] {
            QDomDocument document;
            document.setContent(bytes, false);
        });
        result.read = peakMiBInChild([&bytes] {
            MusicXMLParser parser;
            // Only the peak counts here; the timed benchmark below fails when the score does not read.
            (void)parser.parseXML(bytes, MusicXMLParser::Params());
        });
        return result;
    }();
    return measured;
}

size_t noteCount(MusicXMLParser& parser)
{
    size_t notes = 0;
    for (int p = 0; p < parser.partCount(); ++p)
        notes += parser.partSequence(p)->noteCount();
    return notes;
}

void BM_DomSetContent(benchmark::State& state)
{
    const QByteArray& bytes = largeScore();
    const double peak = peaks().dom;
    for (auto _ : state) {
        QDomDocument document;
        benchmark::DoNotOptimize(document.setContent(bytes, false));
    }
    state.counters["MiB_xml"] = double(bytes.size()) / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = peak;
}

void BM_MusicXMLRead(benchmark::State& state)
{
    const QByteArray& bytes = largeScore();
    const double peak = peaks().read;
    size_t notes = 0;
    for (auto _ : state) {
        MusicXMLParser parser;
        if (!parser.parseXML(bytes, MusicXMLParser::Params())) {
            state.SkipWithError("the score did not read");
            return;
        }
        notes = noteCount(parser);
    }
    state.counters["notes"] = double(notes);
    state.counters["peak_MiB"] = peak;
}

} // namespace

BENCHMARK(BM_DomSetContent)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MusicXMLRead)->Unit(benchmark::kMillisecond)->Iterations(3);
