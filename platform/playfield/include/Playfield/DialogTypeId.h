#pragma once

#include <Playfield/playfield_export.h>

#include <QByteArray>

#include <array>
#include <compare>

namespace Playfield {

// The kind of a dialog as a short name held in a fixed, zero-padded field, so ids compare and copy
// without allocating. Longer names are cut to the field.
class PLAYFIELD_EXPORT DialogTypeId
{
public:
    static constexpr int maxNameLength = 31;

    DialogTypeId() { m_name.fill(0); }
    DialogTypeId(const char* name);

    QByteArray toByteArray() const { return QByteArray(m_name.data()); }
    bool isEmpty() const { return m_name[0] == 0; }
    auto operator<=>(const DialogTypeId&) const = default;

private:
    std::array<char, maxNameLength + 1> m_name;
};

} // namespace Playfield
