#pragma once

#include <ToneforgeUI/toneforgeui_export.h>

#include <QChar>
#include <QColor>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QWidget>

#include <memory>

namespace Toneforge {
class MusicEventReceiver;
}

namespace ToneforgeUI {

// A piano keyboard on screen for trying out a sound: played with the mouse (one note at a time) or
// with two rows of letter keys (A W S E D F T G Y H U J K O L P, sixteen semitones from C, several at
// once), shifted by octaves with '+' and '-', sent on the channel typed as a digit. Every note start
// and end is emitted and sent to the receiver, when it still exists.
class TONEFORGEUI_EXPORT KeyboardWidget : public QWidget
{
    Q_OBJECT

public:
    struct KeyVisual
    {
        QRectF rect;
        QChar symbol;
        QColor color;
        int note = 0; // without the octave shift
        bool black = false;
    };

    explicit KeyboardWidget(QWidget* parent = nullptr);
    // Ends every note still sounding, so that none hangs on in the receiver.
    ~KeyboardWidget() override;

    void setReceiver(std::shared_ptr<Toneforge::MusicEventReceiver> receiver);
    void allNotesOff();

    // White keys in descending note order, then black keys in ascending order.
    const QList<KeyVisual>& keys() const { return m_keys; }
    const QSet<int>& heldNotes() const { return m_heldNotes; }
    int lowestNote() const { return m_lowestNote; }
    int octaveShift() const { return m_octaveShift; }
    int channel() const { return m_channel; }

signals:
    void noteOn(int noteNumber, float velocity);
    void noteOff(int noteNumber, float velocity);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void noteOnInternal(int note);
    void noteOffInternal(int note);
    const KeyVisual* key(QPointF point) const;
    QColor adjustedColor(const KeyVisual& key) const;
    static bool isBlack(int note);
    static QChar keySymbol(int semitone);

    QList<KeyVisual> m_keys;
    QSet<int> m_heldNotes;
    std::weak_ptr<Toneforge::MusicEventReceiver> m_receiver;
    int m_lowestNote = 60;
    int m_mouseNote = -1;
    int m_octaveShift = 0;
    float m_velocity = 0.5f;
    int m_channel = 0;
    // The note each computer key started, so that its release ends that note whatever the shift
    // is by then.
    QHash<int, int> m_keyNotes;
};

} // namespace ToneforgeUI
