#pragma once

#include <Signalry/signalry_export.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace Signalry {

class MidiEvent;

// A MIDI input. It opens one input port of the system (a named one, or the first there is), collects
// the messages that arrive on the MIDI library's own thread and emits newMidiEvents() on that thread
// after each one. Receivers take the pending events with pendingEvents() and mark each one used when
// they are done with it. Without a MIDI device nothing is opened; messages can still be fed in with
// receiveMessage().
class SIGNALRY_EXPORT MidiIO : public QObject
{
    Q_OBJECT

public:
    // Events that nobody marks used are kept up to this count; beyond it the oldest are dropped.
    static constexpr int maxPendingEvents = 4096;

    explicit MidiIO(QObject* parent = nullptr);
    ~MidiIO() override;

    // Names of the MIDI input ports of the system; empty when there is no MIDI system or device.
    static QStringList inputPortNames();

    // Opens the first input port whose name contains portName (case-insensitive), or the first port
    // when portName is empty. False, with a trace, when there is no such port or no MIDI system; an
    // open port is closed first.
    [[nodiscard]] bool open(const QString& portName = QString());
    void close();
    bool isOpen() const;
    // Name of the open port; empty when none is open.
    QString portName() const;

    // The events received and not yet marked used, oldest first. Used events are dropped here.
    std::vector<std::shared_ptr<MidiEvent>> pendingEvents();

    // Takes one raw message as if it had arrived at the port, then emits newMidiEvents() on the
    // calling thread. Empty messages are ignored.
    void receiveMessage(const std::vector<std::uint8_t>& bytes);

signals:
    void newMidiEvents();

private:
    class D;
    std::unique_ptr<D> d;
};

} // namespace Signalry
