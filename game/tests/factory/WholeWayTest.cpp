// From the frame's list to a stored result: the bundled score is listed, its pre-game dialog opens,
// Play starts the game on the offline driver, the game runs to its end and is filed.

#include <Tunetrail/PreTunetrailWidget.h>
#include <Tunetrail/TunetrailWidget.h>

#include <Audioweave/DSPNetwork.h>
#include <Audioweave/OfflineDriver.h>
#include <KorvTest/TraceCapture.h>
#include <Playfield/GameControlWidget.h>
#include <Playfield/GameDataPaths.h>
#include <Playfield/GameplayContainer.h>
#include <Playfield/GameplayContext.h>
#include <Userwell/ResultsStore.h>
#include <Widgetry/IconButton.h>
#include <Widgetry/KorvMessageBox.h>

#include <QCoreApplication>
#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>

#include "WaitFor.h"

#include <gtest/gtest.h>

using namespace Playfield;
using Basalt::Trace;
using FactoryTest::waitFor;
using Tunetrail::PreTunetrailWidget;
using Tunetrail::TunetrailWidget;

TEST(WholeWay, fromTheListToAStoredResult)
{
    const QByteArray exercise("bundled:violin-melody.musicxml");
    QTemporaryDir dataDir;
    ASSERT_TRUE(dataDir.isValid());
    // The roots are moved before the frame is built, so that what the game stores under them lands
    // in the temporary directory and the database opened at the end holds nothing from earlier
    // runs.
    GameDataPaths::setApplicationDataRoot(dataDir.filePath("app"));
    GameDataPaths::setUserDataRoot(dataDir.filePath("user-data"));
    GameDataPaths::setUserScoresRoot(dataDir.filePath("scores"));
    QStringList messages;
    // Answers message boxes with Ok instead of leaving them to wait for a person, and keeps their
    // texts, so that an unexpected box fails the test at the end.
    Widgetry::KorvMessageBox::setResponder([&messages](int, const QString& text) {
        messages.append(text);
        return QMessageBox::Ok;
    });
    KorvTest::TraceCapture traces;

    PreTunetrailWidget::initializeWidgetFactory();
    {
        GameControlWidget control(nullptr, nullptr, nullptr, QString());
        control.resize(1200, 800);
        control.initialize(static_cast<Userwell::Client*>(nullptr));
        control.testForReady();
        control.show();
        ASSERT_TRUE(control.exerciseIds().contains(exercise));

        QListWidgetItem* row = nullptr;
        // There is no break: of several matching rows the last would be taken, and with none row
        // stays null for the check below.
        for (int i = 0; i < control.exerciseList()->count(); ++i) {
            if (control.exerciseList()->item(i)->data(GameControlWidget::ExerciseIdRole).toByteArray() == exercise)
                row = control.exerciseList()->item(i);
        }
        ASSERT_NE(row, nullptr);
        // Emitted directly, without a mouse event. The next line reads the current screen at once,
        // so the dialog has to open within this call.
        emit control.exerciseList()->itemClicked(row);
        auto* dialog = qobject_cast<PreTunetrailWidget*>(control.currentScreen());
        ASSERT_NE(dialog, nullptr) << traces.dump().constData();
        ASSERT_NE(dialog->metronomeButton(), nullptr) << "prepared by the frame";
        QCoreApplication::processEvents();
        control.grab().save(QDir::current().filePath("whole-way-pre-game.png"));

        // The offline driver hears nothing, so the click warning would wait for a person.
        const std::shared_ptr<GameplayContext> context = dialog->context();
        context->options().setClickWarning(false);
        context->setNoCongratulations(1);
        // Blocks as fast as they can be made, so the song does not take its written time.
        Audioweave::OfflineDriver::Settings settings;
        settings.pacing = Audioweave::OfflineDriver::Pacing::AsFastAsPossible;
        ASSERT_TRUE(
            Audioweave::DSPNetwork::instance()->startDriver(std::make_shared<Audioweave::OfflineDriver>(settings)));

        // Play replaces the dialog as the current screen. The test holds the context by its own
        // shared pointer and can go on polling it for the end time.
        dialog->playButton()->click();
        ASSERT_TRUE(waitFor([&] { return qobject_cast<TunetrailWidget*>(control.currentScreen()) != nullptr; }, 10000))
            << traces.dump().constData();
        ASSERT_TRUE(waitFor([&] { return context->gameplayContainer()->endTime().isValid(); }, 120000))
            << "the game ran to its end";
        // A condition that never holds makes this a plain 200 ms run of the event loop, so that
        // work still queued at the end time can run before the picture is taken. The false result
        // is expected.
        waitFor([] { return false; }, 200);
        control.grab().save(QDir::current().filePath("whole-way-end.png"));
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        Audioweave::DSPNetwork::instance()->stopDriver();
    }
    // The responder writes to the local message list by reference, so it is taken out before that
    // list goes out of scope.
    Widgetry::KorvMessageBox::setResponder({});

    // Opened from the path once the block above has destroyed the frame, so the result must have
    // reached the database and not just the game's memory.
    Userwell::ResultsStore store;
    ASSERT_TRUE(store.open(GameDataPaths::resultsDatabasePath()));
    const auto results = store.results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().exerciseId, exercise);
    EXPECT_FALSE(results.front().interrupted);
    EXPECT_GT(results.front().maximum, 0) << traces.dump().constData();
}
