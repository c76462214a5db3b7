/*
 * Draws a piano keyboard and turns computer keys and mouse clicks into note events. resizeEvent
 * lays out the visible keys, and painting and hit testing both read that list. Presses and
 * releases meet in noteOnInternal and noteOffInternal, which update m_heldNotes, emit a signal and
 * pass an event to the receiver if it still exists. m_keyNotes and m_mouseNote remember which note
 * a key or the mouse started, so that the release ends that same note even after an octave change.
 */
#include <ToneforgeUI/KeyboardWidget.h>

#include <Toneforge/MusicEventReceiver.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/NoteStr.h>

#include <Basalt/Mutex.h>
#include <Basalt/Trace.h>

#include <QKeyEvent>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace ToneforgeUI {

namespace {

constexpr int whiteKeyWidth = 20;
constexpr int whiteKeyHeight = 130;
constexpr int blackKeyWidth = 12;
constexpr int blackKeyHeight = 91;
constexpr int maxKeys = 84;

// Qt key code to semitone above the base C; built once, never changed.
const QMap<int, int>& keyMap()
{
    static QMap<int, int> map;
    static std::atomic<bool> built{false};
    // Callers that see the flag set skip the lock: the acquire load pairs with the release store
    // below, so the filled map is visible to them. The flag is checked again under the mutex
    // because another thread may have filled the map while this one waited.
    if (!built.load(std::memory_order_acquire)) {
        std::lock_guard lock(Basalt::s_onceMutex);
        if (!built.load(std::memory_order_relaxed)) {
            const int keys[] = {Qt::Key_A, Qt::Key_W, Qt::Key_S, Qt::Key_E, Qt::Key_D, Qt::Key_F, Qt::Key_T,
                Qt::Key_G, Qt::Key_Y, Qt::Key_H, Qt::Key_U, Qt::Key_J, Qt::Key_K, Qt::Key_O, Qt::Key_L, Qt::Key_P};
            for (int semitone = 0; semitone < int(std::size(keys)); ++semitone)
                map.insert(keys[semitone], semitone);
            built.store(true, std::memory_order_release);
        }
    }
    return map;
}

bool isMidiNote(int note)
{
    return note >= 0 && note <= 127;
}

} // namespace

KeyboardWidget::KeyboardWidget(QWidget* parent)
    : QWidget(parent)
{
    // The 16 mapped keys at 20 pixels each give a minimum width of 320.
    setMinimumSize(int(keyMap().size()) * whiteKeyWidth, 50);
    setFocusPolicy(Qt::StrongFocus);
}

KeyboardWidget::~KeyboardWidget()
{
    // Signals are no longer delivered from a widget being destroyed; the receiver still hears it.
    const QSet<int> held = m_heldNotes;
    std::shared_ptr<Toneforge::MusicEventReceiver> receiver = m_receiver.lock();
    if (!receiver)
        return;
    for (int note : held)
        receiver->processMusicEvent(std::make_shared<Toneforge::NoteOff>(m_channel, note, m_velocity));
}

void KeyboardWidget::setReceiver(std::shared_ptr<Toneforge::MusicEventReceiver> receiver)
{
    // The widget does not keep the receiver alive; the senders lock this reference and skip the
    // event once the receiver is gone.
    m_receiver = receiver;
}

void KeyboardWidget::allNotesOff()
{
    // Iterates over a copy, since noteOffInternal removes the note from m_heldNotes.
    const QSet<int> held = m_heldNotes;
    for (int note : held)
        noteOffInternal(note);
    m_heldNotes.clear();
    m_keyNotes.clear();
    m_mouseNote = -1;
    update();
}

void KeyboardWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int n = std::min(width() / whiteKeyWidth, 88);
    // Narrow widgets start at note 60, wider ones one or two octaves lower: 400 pixels give n = 20
    // and note 60, 420 give 21 and 48, 700 give 35 and 36.
    m_lowestNote = n <= 20 ? 60 : n < 35 ? 48 : 36;
    m_keys.clear();
    int x = 0;
    for (int i = 0;; ++i) {
        KeyVisual visual;
        visual.note = m_lowestNote + i;
        const int semitone = visual.note - 60;
        visual.symbol = semitone >= 0 && semitone < 16 ? keySymbol(semitone) : QChar();
        visual.black = isBlack(visual.note);
        // Black keys go to the back of the list and white ones to the front, so painting forwards
        // puts black over white and key() searching backwards finds black first. A black key
        // leaves x alone and is centred on the edge between two white keys: after the first white
        // key x is 20, so it spans 14 to 26.
        if (visual.black) {
            visual.rect = QRectF(x - blackKeyWidth / 2, 0, blackKeyWidth, blackKeyHeight);
            visual.color = QColor(0, 0, 0);
            m_keys.append(visual);
        } else {
            visual.rect = QRectF(x, 0, whiteKeyWidth, whiteKeyHeight);
            visual.color = QColor(255, 255, 255);
            m_keys.prepend(visual);
            x += whiteKeyWidth;
        }
        if (x >= width() || m_keys.size() >= maxKeys)
            break;
    }
}

bool KeyboardWidget::isBlack(int note)
{
    // Adding 60, a multiple of 12, keeps the pitch class: 61 gives 121 % 12 = 1, a black key.
    switch ((note + 60) % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
        return true;
    default:
        return false;
    }
}

QChar KeyboardWidget::keySymbol(int semitone)
{
    const QMap<int, int>& map = keyMap();
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
        // Qt's codes for letter keys equal the upper-case character codes, so the key code doubles
        // as the symbol.
        if (entry.value() == semitone)
            return QChar(entry.key());
    }
    return QChar();
}

const KeyboardWidget::KeyVisual* KeyboardWidget::key(QPointF point) const
{
    for (auto visual = m_keys.crbegin(); visual != m_keys.crend(); ++visual) {
        if (visual->rect.contains(point))
            return &*visual;
    }
    return nullptr;
}

QColor KeyboardWidget::adjustedColor(const KeyVisual& visual) const
{
    // Looks for the sounding note, octave shift included: with a shift of 1, clicking key 60
    // lights key 72 if it is visible.
    if (!m_heldNotes.contains(visual.note))
        return visual.color;
    return visual.black ? QColor(100, 100, 100) : QColor(200, 200, 200);
}

void KeyboardWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(QColor(100, 100, 100), 1.0));
    for (const KeyVisual& visual : m_keys) {
        painter.setBrush(adjustedColor(visual));
        painter.drawRoundedRect(visual.rect, 2, 2, Qt::AbsoluteSize);
    }
    for (const KeyVisual& visual : m_keys) {
        if (visual.symbol.isNull())
            continue;
        painter.setPen(visual.black ? QColor(255, 255, 255) : QColor(100, 100, 100));
        painter.drawText(visual.rect.adjusted(0, 0, 0, -3), Qt::AlignHCenter | Qt::AlignBottom, QString(visual.symbol));
    }
}

void KeyboardWidget::keyPressEvent(QKeyEvent* event)
{
    bool isNumber = false;
    const int number = event->text().toInt(&isNumber);
    if (isNumber) {
        m_channel = number;
        Basalt::Trace::info("KeyboardWidget::keyPressEvent # Channel changed to %d", m_channel);
        return;
    }
    if (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Minus) {
        m_octaveShift = std::clamp(m_octaveShift + (event->key() == Qt::Key_Plus ? 1 : -1), -5, 5);
        Basalt::Trace::info("KeyboardWidget::keyPressEvent # Transpose by %d octaves", m_octaveShift);
        return;
    }
    const auto semitone = keyMap().constFind(event->key());
    if (semitone == keyMap().cend()) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->isAutoRepeat() || m_keyNotes.contains(event->key()))
        return;
    // At shift 5 the G key gives 7 + 60 + 60 = 127, the top MIDI note; Y would give 128 and is
    // ignored. A note already held by another key or the mouse is not started twice, and the
    // second key is not recorded, so its release ends nothing.
    const int note = semitone.value() + 12 * m_octaveShift + 60;
    if (!isMidiNote(note) || m_heldNotes.contains(note))
        return;
    m_keyNotes.insert(event->key(), note);
    noteOnInternal(note);
    update();
}

void KeyboardWidget::keyReleaseEvent(QKeyEvent* event)
{
    // Auto-repeat sends release events while the key is still down; ending the note on them would
    // cut it off.
    if (event->isAutoRepeat() || !keyMap().contains(event->key())) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    const auto started = m_keyNotes.constFind(event->key());
    if (started == m_keyNotes.cend())
        return;
    const int note = started.value();
    m_keyNotes.erase(started);
    if (m_heldNotes.contains(note)) {
        noteOffInternal(note);
        update();
    }
}

void KeyboardWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_mouseNote >= 0)
        return;
    const KeyVisual* visual = key(event->position());
    if (!visual)
        return;
    const int note = visual->note + 12 * m_octaveShift;
    if (!isMidiNote(note) || m_heldNotes.contains(note))
        return;
    m_mouseNote = note;
    noteOnInternal(note);
    update();
}

void KeyboardWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_mouseNote < 0)
        return;
    noteOffInternal(m_mouseNote);
    m_mouseNote = -1;
    update();
}

void KeyboardWidget::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Without focus the widget gets no key releases, so notes still held would sound on.
    allNotesOff();
}

void KeyboardWidget::noteOnInternal(int note)
{
    Basalt::Trace::info("KeyboardWidget::noteOnInternal # %s", Toneforge::noteNumberToString(Toneforge::NoteNumber(note)).c_str());
    m_heldNotes.insert(note);
    emit noteOn(note, m_velocity);
    if (std::shared_ptr<Toneforge::MusicEventReceiver> receiver = m_receiver.lock())
        receiver->processMusicEvent(std::make_shared<Toneforge::NoteOn>(m_channel, note, m_velocity, 1.0f));
}

void KeyboardWidget::noteOffInternal(int note)
{
    m_heldNotes.remove(note);
    emit noteOff(note, m_velocity);
    if (std::shared_ptr<Toneforge::MusicEventReceiver> receiver = m_receiver.lock())
        receiver->processMusicEvent(std::make_shared<Toneforge::NoteOff>(m_channel, note, m_velocity));
}

} // namespace ToneforgeUI
