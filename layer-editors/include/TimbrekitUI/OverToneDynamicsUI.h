#pragma once

#include <TimbrekitUI/timbrekitui_export.h>

#include <ToneforgeUI/LayerUI.h>

#include <Timbrekit/OvertoneDynamics.h>

#include <QColor>
#include <QWidget>

#include <memory>

class QComboBox;

namespace TimbrekitUI {

// A plot of the amplitude curve of every overtone of one note and volume of an overtone-dynamics
// layer over time, keypoints marked in red, with the largest amplitude and the duration written on
// the frame. It only reads the definition, copying what it paints under the definition's mutex.
class TIMBREKITUI_EXPORT NoteAmplitudesUI : public QWidget
{
public:
    explicit NoteAmplitudesUI(QWidget* parent);
    ~NoteAmplitudesUI() override;

    void setDefinition(std::shared_ptr<Timbrekit::OvertoneDynamics::Definition> definition);
    // Notes outside 0..127 show only the background.
    void setNoteNumber(int note) { m_noteNumber = note; }
    // Volumes outside 0..7 show fff.
    void setVolume(int volume) { m_volume = volume; }
    int noteNumber() const { return m_noteNumber; }
    int volume() const { return m_volume; }

    static constexpr int yAxisXMargin() { return 40; }
    static constexpr int xAxisYMargin() { return 25; }
    // Seconds and amplitudes to pixels, with the duration and largest amplitude of the last paint.
    float timeToX(float seconds) const;
    float amplitudeToY(float amplitude) const;
    float duration() const { return m_duration; }
    float maxAmplitude() const { return m_maxAmplitude; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<Timbrekit::OvertoneDynamics::Definition> m_definition;
    int m_noteNumber = 69;
    int m_volume = 4;
    float m_duration = 1.0f;
    float m_maxAmplitude = 1.0f;
    QColor m_backgroundColor{200, 200, 200};
    QColor m_curveColor{20, 20, 20};
};

// The viewer of an overtone-dynamics layer: a note chooser (each note marked "(ok)" or "(null)" for
// whether it holds a recording) and a volume chooser above the plot.
class TIMBREKITUI_EXPORT OverToneDynamicsUI : public ToneforgeUI::LayerUI
{
public:
    OverToneDynamicsUI();
    ~OverToneDynamicsUI() override;

    [[nodiscard]] bool setLayerDefinitionInternal(std::shared_ptr<Toneforge::LayerDefinition> definition) override;

    NoteAmplitudesUI* plot() const { return m_plot; }
    QComboBox* noteChooser() const { return m_noteChooser; }
    QComboBox* volumeChooser() const { return m_volumeChooser; }

private:
    void noteNumberChanged(int note);
    void volumeChanged(int volume);
    void updateAmplitudeUI();

    std::shared_ptr<Timbrekit::OvertoneDynamics::Definition> m_definition;
    NoteAmplitudesUI* m_plot;
    QComboBox* m_noteChooser;
    QComboBox* m_volumeChooser;
};

} // namespace TimbrekitUI
