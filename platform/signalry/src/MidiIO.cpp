/*
 * Receives MIDI messages from one input port and queues them until consumers mark them as used.
 * The MIDI library's thread enters through the callback set in open(); receiveMessage() wraps the
 * bytes in a MidiEvent, queues it under a mutex and emits newMidiEvents(), and consumers fetch
 * events with pendingEvents(). The mutex covers only the queue, so open() and close() belong on
 * one thread.
 */
#include <Signalry/MidiEvent.h>
#include <Signalry/MidiIO.h>

#include <Basalt/Trace.h>

#include <rtmidi/RtMidi.h>

#include <deque>
#include <exception>
#include <mutex>
#include <string>

namespace Signalry {

using Basalt::Trace;

namespace {

// The MIDI library's complaints after construction reach the trace instead of standard error or an
// exception.
void traceMidiError(RtMidiError::Type type, const std::string& text, void*)
{
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING)
        Trace::warning("MidiIO::traceMidiError # %s", text.c_str());
    else
        Trace::error("MidiIO::traceMidiError # %s", text.c_str());
}

// An input client of the MIDI system, or null (traced) when there is no MIDI system to talk to.
std::unique_ptr<RtMidiIn> createInput(const char* function)
{
    // An exception from the constructor is treated as having no MIDI system, so callers only have
    // to test for null.
    try {
        auto input = std::make_unique<RtMidiIn>(RtMidi::UNSPECIFIED, "Strimbly");
        input->setErrorCallback(&traceMidiError, nullptr);
        return input;
    } catch (const std::exception& e) {
        Trace::info("MidiIO::%s # No MIDI system: %s", function, e.what());
    } catch (...) {
        Trace::info("MidiIO::%s # No MIDI system", function);
    }
    return nullptr;
}

QStringList portNames(RtMidiIn& input)
{
    QStringList names;
    const unsigned int count = input.getPortCount();
    for (unsigned int i = 0; i < count; ++i)
        names.append(QString::fromStdString(input.getPortName(i)));
    return names;
}

int findPort(const QStringList& names, const QString& wanted)
{
    if (names.isEmpty())
        return -1;
    // An empty name takes the first port. Otherwise the first port whose name contains the text
    // wins, whatever the case: "key" finds "USB Keyboard".
    if (wanted.isEmpty())
        return 0;
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].contains(wanted, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

} // namespace

class MidiIO::D
{
public:
    std::mutex mutex;
    std::deque<std::shared_ptr<MidiEvent>> pending;
    bool overflowTraced = false;

    std::unique_ptr<RtMidiIn> input;
    QString portName;

    void append(std::shared_ptr<MidiEvent> event)
    {
        std::lock_guard lock(mutex);
        // The queue is bounded because nobody may be reading it. The warning comes once until
        // takeUnused() next runs, so a flood of messages does not flood the trace.
        if (pending.size() >= size_t(maxPendingEvents)) {
            pending.pop_front();
            if (!overflowTraced)
                Trace::warning(
                    "MidiIO::receiveMessage # More than %d events nobody took; dropping the oldest", maxPendingEvents);
            overflowTraced = true;
        }
        pending.push_back(std::move(event));
    }

    // Used events leave the queue here. The others are returned but also stay queued, so an event
    // comes back on the next call until a consumer marks it as used.
    std::vector<std::shared_ptr<MidiEvent>> takeUnused()
    {
        std::lock_guard lock(mutex);
        std::erase_if(pending, [](const std::shared_ptr<MidiEvent>& event) { return event->isUsed(); });
        overflowTraced = false;
        return {pending.begin(), pending.end()};
    }
};

MidiIO::MidiIO(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<D>())
{ }

MidiIO::~MidiIO()
{
    // The MIDI thread must be gone before the queue it feeds.
    close();
}

QStringList MidiIO::inputPortNames()
{
    std::unique_ptr<RtMidiIn> input = createInput("inputPortNames");
    return input ? portNames(*input) : QStringList();
}

bool MidiIO::open(const QString& portName)
{
    // The current port is closed first, so a failed open() leaves the object closed and not on its
    // former port.
    close();
    std::unique_ptr<RtMidiIn> input = createInput("open");
    if (!input)
        return false;
    const QStringList names = portNames(*input);
    const int port = findPort(names, portName);
    if (port < 0) {
        if (names.isEmpty())
            Trace::info("MidiIO::open # No MIDI input device; nothing opened");
        else
            Trace::warning("MidiIO::open # No MIDI input port named \"%s\" among %lld; nothing opened",
                qPrintable(portName), static_cast<long long>(names.size()));
        return false;
    }
    // Set before the port opens, so that the first messages go to the callback and not into the
    // library's own queue.
    input->setCallback(
        [](double, std::vector<unsigned char>* message, void* self) {
            if (message)
                static_cast<MidiIO*>(self)->receiveMessage(*message);
        },
        this);
    input->openPort(unsigned(port), "Strimbly input");
    // With an error callback set, a failed openPort() reports there instead of throwing, so
    // success has to be asked for.
    if (!input->isPortOpen()) {
        Trace::error("MidiIO::open # Could not open MIDI input port \"%s\"", qPrintable(names[port]));
        return false;
    }
    d->input = std::move(input);
    d->portName = names[port];
    Trace::info("MidiIO::open # Opened MIDI input port \"%s\"", qPrintable(d->portName));
    return true;
}

void MidiIO::close()
{
    if (!d->input)
        return;
    d->input->cancelCallback();
    d->input->closePort();
    d->input.reset();
    d->portName.clear();
}

bool MidiIO::isOpen() const
{
    return d->input != nullptr;
}

QString MidiIO::portName() const
{
    return d->portName;
}

std::vector<std::shared_ptr<MidiEvent>> MidiIO::pendingEvents()
{
    return d->takeUnused();
}

void MidiIO::receiveMessage(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty())
        return;
    d->append(std::make_shared<MidiEvent>(bytes));
    // The queue's mutex is free again by now, so a directly connected slot, which runs on the MIDI
    // thread, may call pendingEvents() without a deadlock.
    emit newMidiEvents();
}

} // namespace Signalry
