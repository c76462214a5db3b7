#pragma once

#include <Userwell/DocumentNode.h>
#include <Userwell/GameTypeId.h>

namespace Userwell {

// A melody exercise: one MusicXML score to play along with. Its id is the score's file id, which stays
// the same as long as the file keeps its name and folder, so results recorded under it stay with it.
class CLOUDLINK_EXPORT MelodyExerciseNode : public DocumentNode
{
public:
    MelodyExerciseNode(Document* document, KorvFileSync::FileId scoreFileId, QString title);

    // "melody-exercise": the game type under which the melody game files its factory.
    static GameTypeId gameTypeId();

    KorvFileSync::FileId scoreFileId() const override { return m_scoreFileId; }
    QByteArray id() const { return m_scoreFileId.toByteArray(); }
    const QString& title() const { return m_title; }

private:
    KorvFileSync::FileId m_scoreFileId;
    QString m_title;
};

} // namespace Userwell
