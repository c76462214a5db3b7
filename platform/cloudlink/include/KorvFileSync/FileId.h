#pragma once

#include <QByteArray>
#include <QHashFunctions>

namespace KorvFileSync {

// Names a file that the file storage keeps: "bundled:" or "user:" followed by the file's path relative
// to its folder, with forward slashes. The storage alone turns an id into a path; an id is never a
// path of its own.
class FileId
{
public:
    FileId() = default;
    explicit FileId(QByteArray id)
        : m_id(std::move(id))
    { }

    bool isEmpty() const { return m_id.isEmpty(); }
    const QByteArray& toByteArray() const { return m_id; }

    bool operator==(const FileId& other) const = default;

private:
    QByteArray m_id;
};

inline size_t qHash(const FileId& id, size_t seed = 0)
{
    return qHash(id.toByteArray(), seed);
}

} // namespace KorvFileSync
