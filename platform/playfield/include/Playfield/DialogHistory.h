#pragma once

#include <Playfield/Dialog.h>
#include <Playfield/playfield_export.h>

#include <vector>

namespace Playfield {

// The screens the player went through, newest last, each as its type and the function that makes it
// again. Screens that cannot be made again are skipped when going back.
class PLAYFIELD_EXPORT DialogHistory
{
public:
    struct Entry
    {
        DialogTypeId type;
        Dialog::Recreate recreate;
    };

    void push(const DialogTypeId& type, Dialog::Recreate recreate);
    // The entry the steps lead back to, removed with everything after it; an empty entry when the
    // history is shorter.
    Entry back(int steps);
    // The newest entry of the type, or an empty one.
    Entry latest(const DialogTypeId& type) const;
    void clear();
    int count() const { return static_cast<int>(m_entries.size()); }

private:
    std::vector<Entry> m_entries;
};

} // namespace Playfield
