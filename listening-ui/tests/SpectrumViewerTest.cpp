/*
 * Drives a complete SpectrumViewer over a two-second chirp and checks that its panes stay in step.
 * The Viewer fixture builds the history, a matching pitch track and the shown window; the helpers
 * then find panes inside the widget tree. Tests act as a user would, through combo box signals, a
 * mouse press and the snapshot button, and compare what the separate views report afterwards.
 * Message boxes and the snapshot folder are redirected through static setters, which have to be
 * reset when a test is done.
 */
#include "Pictures.h"
#include "SpectrumFixtures.h"

#include <HearkenUI/FFTVisualization.h>
#include <HearkenUI/PitchDebugInfoTable.h>
#include <HearkenUI/Spectrogram2D.h>
#include <HearkenUI/SpectrogramSliceWidget.h>
#include <HearkenUI/SpectrumViewer.h>
#include <HearkenUI/Waveform2D.h>

#include <Widgetry/KorvMessageBox.h>
#include <Widgetry/Snapshot.h>

#include <QComboBox>
#include <QDir>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace HearkenUI;
using namespace HearkenUITest;

namespace {

// Finds the pane by its meta-object class name, namespace included, so the concrete type is not
// needed here. Callers get a plain QWidget and read its state through Qt properties. Returns null
// if there is no such child.
QWidget* spectrumOf(const SpectrumViewer& viewer)
{
    for (QWidget* child : viewer.findChildren<QWidget*>()) {
        if (QByteArray(child->metaObject()->className()) == "HearkenUI::Spectrum2D")
            return child;
    }
    return nullptr;
}

// The slice has no meta-object of its own, so findChild cannot tell it apart.
SpectrogramSliceWidget* sliceOf(const SpectrumViewer& viewer)
{
    for (QWidget* child : viewer.findChildren<QWidget*>()) {
        if (auto* slice = dynamic_cast<SpectrogramSliceWidget*>(child))
            return slice;
    }
    return nullptr;
}

// Orientation tells the main splitter apart from the horizontal one that holds the spectrum and
// the debug table in the full layout.
QSplitter* mainSplitter(const SpectrumViewer& viewer)
{
    for (QSplitter* s : viewer.findChildren<QSplitter*>()) {
        if (s->orientation() == Qt::Vertical)
            return s;
    }
    return nullptr;
}

// Owns everything the viewer shows. The viewer is declared last, so it is built after the history
// it takes and destroyed before the signal it was given by pointer.
struct Viewer
{
    // With all set, the three optional panes appear: the debug table, the FFT visualization and
    // the waveform.
    explicit Viewer(bool all)
        : history(analysed(chirp(200.0f, 3000.0f, 2.0f)))
        , signal(chirp(200.0f, 3000.0f, 2.0f))
        , viewer(history, all, all, all)
    {
        std::vector<float> track(size_t(history->sampleCount()));
        // The track rises linearly like the chirp: 200 Hz at the first sample, 1600 Hz halfway,
        // and just short of 3000 Hz at the last.
        for (size_t k = 0; k < track.size(); ++k)
            track[k] = 200.0f + 2800.0f * float(k) / float(track.size());
        peaks = peakHistory(track, *history);
        peaks->setColumnLabels({"bin", "score"});
        viewer.setPeakHistory(peaks, &signal);
        viewer.resize(1100, all ? 1500 : 1000);
        viewer.show();
        // Pending show and layout events must run first, or the tests would read pane sizes that
        // are not final.
        QApplication::processEvents();
    }
    std::shared_ptr<Signalry::FFTHistory> history;
    std::vector<float> signal;
    std::shared_ptr<Hearken::FFTPeakHistory> peaks;
    SpectrumViewer viewer;
};

TEST(SpectrumViewer, PanesAndSizes)
{
    Viewer plain(false);
    QSplitter* splitter = mainSplitter(plain.viewer);
    ASSERT_NE(splitter, nullptr);
    ASSERT_EQ(splitter->count(), 3);
    EXPECT_EQ(splitter->widget(0), spectrumOf(plain.viewer));
    EXPECT_NE(qobject_cast<Spectrogram2D*>(splitter->widget(1)), nullptr);
    EXPECT_NE(dynamic_cast<SpectrogramSliceWidget*>(splitter->widget(2)), nullptr);
    const QList<int> sizes = splitter->sizes();
    // The height need not divide by three, so neighbouring panes may differ by one pixel.
    EXPECT_LE(std::abs(sizes[0] - sizes[1]), 1);
    EXPECT_LE(std::abs(sizes[1] - sizes[2]), 1);
    grabToPng(plain.viewer, "viewer-plain");

    Viewer full(true);
    splitter = mainSplitter(full.viewer);
    ASSERT_EQ(splitter->count(), 5);
    auto* beside = qobject_cast<QSplitter*>(splitter->widget(0));
    ASSERT_NE(beside, nullptr);
    EXPECT_EQ(beside->widget(0), spectrumOf(full.viewer));
    EXPECT_NE(qobject_cast<PitchDebugInfoTable*>(beside->widget(1)), nullptr);
    // The spectrum and the table share the width 3 to 2; the tolerance absorbs whole-pixel sizes.
    EXPECT_NEAR(double(beside->sizes()[0]) / beside->sizes()[1], 1.5, 0.05);
    EXPECT_NE(qobject_cast<FFTVisualization*>(splitter->widget(1)), nullptr);
    EXPECT_NE(qobject_cast<Spectrogram2D*>(splitter->widget(2)), nullptr);
    EXPECT_NE(qobject_cast<Waveform2D*>(splitter->widget(3)), nullptr);
    EXPECT_EQ(full.viewer.history(), full.history);
}

TEST(SpectrumViewer, CombosOfferTheirValuesAndShowWhatIsInEffect)
{
    Viewer v(false);
    const auto combos = v.viewer.findChildren<QComboBox*>();
    ASSERT_EQ(combos.size(), 2);
    QComboBox* frequency = combos[0];
    QComboBox* span = combos[1];
    EXPECT_EQ(frequency->count(), 10);
    EXPECT_EQ(frequency->itemText(0), "500 Hz");
    EXPECT_EQ(frequency->itemText(9), "20000 Hz");
    EXPECT_EQ(span->count(), 12);
    EXPECT_EQ(span->itemText(0), "1 seconds");
    EXPECT_EQ(span->itemText(11), "120 seconds");
    EXPECT_EQ(frequency->currentText(), "5000 Hz");
    // An index of -1 means that no entry is selected, so the box does not name a span that is not
    // in effect.
    EXPECT_EQ(span->currentIndex(), -1);

    auto* spectrogram = v.viewer.findChild<Spectrogram2D*>();
    QWidget* spectrum = spectrumOf(v.viewer);
    // The scale is half the sample rate over the maximum frequency: 22050 / 5000 = 4.41, and 22050
    // / 2000 = 11.025 after the change below.
    EXPECT_NEAR(spectrogram->frequencyScale(), 4.41f, 1e-5);
    EXPECT_NEAR(spectrum->property("frequencyScale").toFloat(), 4.41f, 1e-5);
    // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the test emits
    // the signal itself. This leaves the box's own current index unchanged.
    emit frequency->activated(3); // 2000 Hz
    EXPECT_NEAR(spectrogram->frequencyScale(), 11.025f, 1e-5);
    EXPECT_NEAR(spectrum->property("frequencyScale").toFloat(), 11.025f, 1e-5);
}

TEST(SpectrumViewer, TimeSpanAndScrollDriveSliceAndWaveform)
{
    Viewer v(true);
    auto* spectrogram = v.viewer.findChild<Spectrogram2D*>();
    auto* slice = sliceOf(v.viewer);
    auto* waveform = v.viewer.findChild<Waveform2D*>();
    EXPECT_FLOAT_EQ(slice->pixelsPerSecond(), 500.0f);
    QComboBox* span = v.viewer.findChildren<QComboBox*>()[1];
    emit span->activated(4); // 10 seconds
    // Ten seconds fill the width of the spectrogram, so a width of 1100 pixels would give 110
    // pixels per second, and the other time-based panes must take over the same scale.
    const float expected = float(spectrogram->width()) / 10.0f;
    EXPECT_FLOAT_EQ(spectrogram->pixelsPerSecond(), expected);
    EXPECT_FLOAT_EQ(slice->pixelsPerSecond(), expected);
    EXPECT_FLOAT_EQ(waveform->pixelsPerSecond(), expected);

    emit span->activated(0); // 1 second: the 2-second history now scrolls
    spectrogram->scrollBar()->setValue(700);
    EXPECT_GT(spectrogram->leftEdgeSeconds(), 0.0f);
    EXPECT_FLOAT_EQ(slice->leftEdgeSeconds(), spectrogram->leftEdgeSeconds());
    emit span->activated(1); // zooming out under a scrolled view moves the edge
    EXPECT_FLOAT_EQ(slice->leftEdgeSeconds(), spectrogram->leftEdgeSeconds());
}

TEST(SpectrumViewer, ClickSelectsTheSameSampleAndBinEverywhere)
{
    Viewer v(true);
    auto* spectrogram = v.viewer.findChild<Spectrogram2D*>();
    const QPoint pos(300, 200);
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(pos), spectrogram->mapToGlobal(QPointF(pos)),
        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The spy has to be connected before the press; sendEvent delivers synchronously, so the
    // signal is already recorded when it returns.
    QSignalSpy selected(spectrogram, &Spectrogram2D::pointSelected);
    QApplication::sendEvent(spectrogram, &event);
    ASSERT_EQ(selected.count(), 1);
    const int index = selected.at(0).at(0).toInt();
    const int bin = selected.at(0).at(1).toInt();
    // A view that never reacted could still report sample 0, so the comparisons below mean
    // something only for a later sample.
    EXPECT_GT(index, 0);
    EXPECT_EQ(spectrumOf(v.viewer)->property("sampleIndex").toInt(), index);
    EXPECT_EQ(v.viewer.findChild<FFTVisualization*>()->sampleIndex(), index);
    EXPECT_EQ(sliceOf(v.viewer)->bin(), bin);
    auto* table = v.viewer.findChild<PitchDebugInfoTable*>();
    // The header text comes from the column labels that the Viewer fixture set on the peak
    // history.
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "score");
    grabToPng(v.viewer, "viewer-full");
}

// Answers message boxes with Ok and records their purpose and text. The responder captures this
// object's address, so the destructor must remove it, and an instance must neither be copied nor
// overlap with another.
struct Messages
{
    Messages()
    {
        Widgetry::KorvMessageBox::setResponder([this](int purpose, const QString& text) {
            seen.push_back({purpose, text});
            return QMessageBox::Ok;
        });
    }
    ~Messages() { Widgetry::KorvMessageBox::setResponder({}); }
    std::vector<std::pair<int, QString>> seen;
};

// Clicks each button with this exact text. Without a match nothing happens here, and the caller's
// message count fails instead.
void pressSnapshot(SpectrumViewer& viewer)
{
    for (QPushButton* button : viewer.findChildren<QPushButton*>()) {
        if (button->text() == "Snapshot")
            button->click();
    }
}

TEST(SpectrumViewer, SnapshotWritesEveryViewThenTellsOnce)
{
    Viewer v(true);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Widgetry::Snapshot::setFolder(folder.path());
    Messages messages;
    pressSnapshot(v.viewer);
    EXPECT_TRUE(messages.seen.empty()); // the reports come on later turns
    // Several rounds are run because work handled in one turn may post further events for the
    // next.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QStringList files = QDir(folder.path()).entryList({"snapshot-*.png"}, QDir::Files);
    EXPECT_EQ(files.size(), 3);
    // Windows does not allow colons in file names, which a plain time stamp would bring in.
    for (const QString& name : files)
        EXPECT_FALSE(name.contains(':')) << name.toStdString();
    // Three files but a single message: the results are gathered into one report, with purpose 0
    // for success and 2 for failure.
    ASSERT_EQ(messages.seen.size(), 1u);
    EXPECT_EQ(messages.seen[0].first, 0);
    EXPECT_EQ(messages.seen[0].second, "Saved snapshots to desktop");

    // This subfolder is never created, so saving fails; the earlier message stays in the list and
    // the failure becomes the second.
    Widgetry::Snapshot::setFolder(folder.path() + "/missing");
    pressSnapshot(v.viewer);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    ASSERT_EQ(messages.seen.size(), 2u);
    EXPECT_EQ(messages.seen[1].first, 2);
    EXPECT_EQ(messages.seen[1].second, "Some snapshots could not be saved");
    // The folder is a static setting and would otherwise still point into the temporary directory,
    // which is deleted at the end of this test.
    Widgetry::Snapshot::setFolder({});
}

} // namespace
