/*
 * Builds what the screen tests share: a context with a loaded score, automatic answers to message
 * boxes, and helpers that post changes and name output pictures. A test makes a context, starts a
 * widget with it and posts changes, which the widget takes up in updateFrame. The functions are
 * inline so that several test files can include them.
 */
#pragma once

// A game screen on a bundled score without sound: changes are posted to its FIFO by the test.

#include <Tunetrail/TunetrailWidget.h>
#include <Tunetrail/TunetrailWidget_D.h>

#include <Playfield/GameStateChangeFifo.h>
#include <Playfield/GameplayContext.h>
#include <ScorePlayer/ScoreFile.h>
#include <Voicebook/Instruments.h>
#include <Widgetry/KorvMessageBox.h>

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace ScreenTest {

inline std::shared_ptr<Scorebase::Song> loadScore(const char* name = "violin-melody.musicxml")
{
    QString error;
    auto song = ScorePlayer::ScoreFile::load(QStringLiteral(KORV_SCORES_DIR "/") + QLatin1String(name), &error);
    // A failed load is reported here but null is still returned, so a caller that needs the song
    // has to check it.
    EXPECT_TRUE(song) << error.toStdString();
    return song;
}

inline std::shared_ptr<Playfield::GameplayContext> makeContext(int renderOption, int playerPositionDisplay = 0)
{
    auto context = std::make_shared<Playfield::GameplayContext>();
    context->setSong(loadScore(), true);
    context->setInstrument(Voicebook::Instruments::violinId());
    context->setExerciseTitle("Violin melody");
    context->options().setAccompaniment(0);
    context->options().setHearken(1);
    context->options().setEntries({renderOption});
    // This is a copy; the new setting counts only once setUserContext has stored it.
    Playfield::UserContext user = context->userContext();
    user.setPlayerPositionDisplay(playerPositionDisplay);
    context->setUserContext(user);
    return context;
}

// Answers every message box with Ok and counts them.
struct MessageBoxes
{
    MessageBoxes()
    {
        // The responder serves all message boxes and captures this, so the destructor has to clear
        // it before the object is gone.
        Widgetry::KorvMessageBox::setResponder([this](int, const QString& text) {
            texts << text;
            return QMessageBox::Ok;
        });
    }
    ~MessageBoxes() { Widgetry::KorvMessageBox::setResponder({}); }
    QStringList texts;
};

inline void post(Tunetrail::TunetrailWidget& widget, std::shared_ptr<Playfield::GameStateChange> change)
{
    widget.internal()->fifo->addChange(std::move(change));
}

inline QString outputPath(const QString& name)
{
    // The path follows the working directory at the time of the call, so a test that changes the
    // directory moves its pictures too.
    return QDir::current().filePath(name);
}

} // namespace ScreenTest
