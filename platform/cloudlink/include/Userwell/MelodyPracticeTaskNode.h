#pragma once

#include <Userwell/DocumentNode.h>

namespace Userwell {

// A practice task built on an exercise. When it has a score of its own, that score is played in place
// of the exercise's; an empty id means the exercise's score.
class CLOUDLINK_EXPORT MelodyPracticeTaskNode : public DocumentNode
{
public:
    MelodyPracticeTaskNode(Document* document, KorvFileSync::FileId scoreFileId);

    KorvFileSync::FileId scoreFileId() const override { return m_scoreFileId; }

private:
    KorvFileSync::FileId m_scoreFileId;
};

} // namespace Userwell
