#pragma once

#include <TimbrekitUI/timbrekitui_export.h>

#include <Timbrekit/HarmonicOvertones.h>

#include <QString>
#include <QWidget>

#include <memory>

class QHBoxLayout;

namespace TimbrekitUI {

// One bar per overtone, its height the overtone's amplitude. A click or drag in a bar sets the
// amplitude; with the mouse over a bar the arrow keys nudge its amplitude (up, down) and its pitch
// (left, right). Changes go through the definition's operations, which hold the values to 0.01..100.
class TIMBREKITUI_EXPORT HarmonicOvertonesDetailsUI : public QWidget
{
public:
    class TIMBREKITUI_EXPORT GraphTone : public QWidget
    {
    public:
        GraphTone(std::shared_ptr<Timbrekit::HarmonicOvertones::Definition> definition, int index, QWidget* parent);
        ~GraphTone() override;

        static constexpr float amplitudeScale() { return 0.5f; }
        static constexpr int borderThickness() { return 2; }
        // The definition still has an overtone at the index.
        bool hasTone() const;
        int index() const { return m_index; }

    protected:
        void mousePressEvent(QMouseEvent* event) override;
        void mouseMoveEvent(QMouseEvent* event) override;
        void keyPressEvent(QKeyEvent* event) override;
        void enterEvent(QEnterEvent* event) override;
        void leaveEvent(QEvent* event) override;
        void focusInEvent(QFocusEvent* event) override;
        void focusOutEvent(QFocusEvent* event) override;
        void paintEvent(QPaintEvent* event) override;

    private:
        // The overtone at the index, read under the definition's mutex; false when there is none.
        bool readTone(Timbrekit::HarmonicOvertones::OvertonePerIndex& tone) const;
        void setAmplitudeAt(int y);
        void pitchChange(float factor);
        void volumeChange(float factor);

        std::shared_ptr<Timbrekit::HarmonicOvertones::Definition> m_definition;
        int m_index;
        QString m_label;
    };

    class TIMBREKITUI_EXPORT Graph : public QWidget
    {
    public:
        // The number of bars is the number of overtones now.
        Graph(std::shared_ptr<Timbrekit::HarmonicOvertones::Definition> definition, HarmonicOvertonesDetailsUI* owner);
        ~Graph() override;

    private:
        std::shared_ptr<Timbrekit::HarmonicOvertones::Definition> m_definition;
        QHBoxLayout* m_layout;
    };

    explicit HarmonicOvertonesDetailsUI(QWidget* parent);
    ~HarmonicOvertonesDetailsUI() override;

    // A new graph for the definition; the former one goes with deleteLater().
    void init(std::shared_ptr<Timbrekit::HarmonicOvertones::Definition> definition);
    std::shared_ptr<Timbrekit::HarmonicOvertones::Definition> definition() const { return m_definition; }
    Graph* graph() const { return m_graph; }

private:
    std::shared_ptr<Timbrekit::HarmonicOvertones::Definition> m_definition;
    Graph* m_graph = nullptr;
    QHBoxLayout* m_layout;
};

} // namespace TimbrekitUI
