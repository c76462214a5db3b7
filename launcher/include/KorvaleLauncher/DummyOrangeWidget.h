#pragma once

#include <KorvaleLauncher/korvalelauncher_export.h>

#include <QFrame>

namespace TestCode {

// A widget that counts rounds and repaints itself twice a second, for trying out a window by hand.
class KORVALELAUNCHER_EXPORT DummyOrangeWidget : public QFrame
{
    Q_OBJECT

public:
    explicit DummyOrangeWidget(QWidget* parent = nullptr);
    int round() const { return m_round; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_round = 0;
};

} // namespace TestCode
