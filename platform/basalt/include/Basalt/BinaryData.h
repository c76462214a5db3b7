#pragma once

#include <QByteArray>

namespace Basalt {

// A byte payload handed between a module and its host (the answer to an event sent to a module).
class BinaryData
{
public:
    BinaryData() = default;
    explicit BinaryData(QByteArray bytes)
        : m_bytes(std::move(bytes))
    { }

    const QByteArray& bytes() const { return m_bytes; }
    void setBytes(QByteArray bytes) { m_bytes = std::move(bytes); }
    bool isEmpty() const { return m_bytes.isEmpty(); }

private:
    QByteArray m_bytes;
};

} // namespace Basalt
