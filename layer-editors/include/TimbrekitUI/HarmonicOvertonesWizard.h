#pragma once

#include <TimbrekitUI/timbrekitui_export.h>

#include <Timbrekit/HarmonicOvertones.h>

#include <QWidget>

#include <memory>

class QButtonGroup;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpacerItem;
class QSpinBox;

namespace Widgetry {
class SliderAndSpinboxLogic;
}

namespace TimbrekitUI {

// The wizard form's items, in the order the form creates them.
struct HarmonicOvertonesWizardForm
{
    QGridLayout* gridLayout = nullptr;
    QLabel* countLabel = nullptr;
    QRadioButton* noiseButton = nullptr;
    QLabel* evenLabel = nullptr;
    QSlider* oddSlider = nullptr;
    QLabel* oddLabel = nullptr;
    QSlider* attenuationSlider = nullptr;
    QPushButton* activateButton = nullptr;
    QLabel* attenuationLabel = nullptr;
    QDoubleSpinBox* oddSpin = nullptr;
    QDoubleSpinBox* attenuationSpin = nullptr;
    QDoubleSpinBox* evenSpin = nullptr;
    QSlider* evenSlider = nullptr;
    QSpinBox* countSpin = nullptr;
    QLabel* overtoneStretchLabel = nullptr;
    QSpacerItem* spacer = nullptr;
    QSlider* countSlider = nullptr;
    QSlider* overtoneStretchSlider = nullptr;
    QDoubleSpinBox* overtoneStretchSpin = nullptr;

    void setupUi(QWidget* wizard);
    void retranslateUi(QWidget* wizard);
};

// The parameters from which a harmonic-overtones layer generates its list: overtone count, levels
// of the even and odd overtones, attenuation towards the high ones, stretch and noise. Apply writes
// them into the definition's wizard record and regenerates the list.
class TIMBREKITUI_EXPORT HarmonicOvertonesWizard : public QWidget
{
    Q_OBJECT

public:
    explicit HarmonicOvertonesWizard(QWidget* parent = nullptr);
    ~HarmonicOvertonesWizard() override;

    // Loads every control from the definition's wizard record.
    void init(std::shared_ptr<Timbrekit::HarmonicOvertones::Definition> definition);

    const HarmonicOvertonesWizardForm& form() const { return *m_form; }

signals:
    void activated();

private slots:
    void on_activateButton_clicked();

private:
    // Without a definition there is nothing to write into.
    void applyToDefinition();

    HarmonicOvertonesWizardForm* m_form;
    std::shared_ptr<Timbrekit::HarmonicOvertones::Definition> m_definition;
    Widgetry::SliderAndSpinboxLogic* m_count;
    Widgetry::SliderAndSpinboxLogic* m_odd;
    Widgetry::SliderAndSpinboxLogic* m_even;
    Widgetry::SliderAndSpinboxLogic* m_attenuation;
    Widgetry::SliderAndSpinboxLogic* m_stretch;
    QButtonGroup* m_noiseGroup;
};

} // namespace TimbrekitUI
