/*
 * A form that edits the wizard parameters of an overtone definition through five pairs of slider
 * and number box and a noise button. Calling init copies the parameters into the controls. Changes
 * stay in the controls until Apply is clicked, which writes all the values back, has the
 * definition apply them and then emits a signal. The form object creates, names and places the
 * widgets, while the logic objects tie each slider to its number box.
 */
#include <TimbrekitUI/HarmonicOvertonesWizard.h>

#include <Widgetry/SliderAndSpinboxLogic.h>

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>

namespace TimbrekitUI {

namespace {

template <typename T, typename... Args>
T* named(QWidget* parent, const char* name, Args... args)
{
    // The parent goes last, after the widget's own arguments, which fits constructors such as
    // QSlider(orientation, parent).
    auto* widget = new T(args..., parent);
    widget->setObjectName(name);
    return widget;
}

QSlider* slider(QWidget* parent, const char* name)
{
    auto* widget = named<QSlider>(parent, name, Qt::Horizontal);
    return widget;
}

} // namespace

void HarmonicOvertonesWizardForm::setupUi(QWidget* wizard)
{
    // A name already given by the owner is kept.
    if (wizard->objectName().isEmpty())
        wizard->setObjectName("TimbrekitUI__HarmonicOvertonesWizard");
    wizard->resize(450, 250);
    gridLayout = new QGridLayout(wizard);
    gridLayout->setObjectName("gridLayout");
    countLabel = named<QLabel>(wizard, "countLabel");
    noiseButton = named<QRadioButton>(wizard, "noiseButton");
    evenLabel = named<QLabel>(wizard, "evenLabel");
    oddSlider = slider(wizard, "oddSlider");
    oddLabel = named<QLabel>(wizard, "oddLabel");
    attenuationSlider = slider(wizard, "attenuationSlider");
    activateButton = named<QPushButton>(wizard, "activateButton");
    attenuationLabel = named<QLabel>(wizard, "attenuationLabel");
    oddSpin = named<QDoubleSpinBox>(wizard, "oddSpin");
    attenuationSpin = named<QDoubleSpinBox>(wizard, "attenuationSpin");
    evenSpin = named<QDoubleSpinBox>(wizard, "evenSpin");
    evenSlider = slider(wizard, "evenSlider");
    countSpin = named<QSpinBox>(wizard, "countSpin");
    overtoneStretchLabel = named<QLabel>(wizard, "overtoneStretchLabel");
    // Its expanding height policy lets the last grid row take up the spare space, so the rows
    // above stay together.
    spacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    countSlider = slider(wizard, "countSlider");
    countSlider->setMinimumSize(50, 0);
    overtoneStretchSlider = slider(wizard, "overtoneStretchSlider");
    overtoneStretchSpin = named<QDoubleSpinBox>(wizard, "overtoneStretchSpin");

    // The entries fill grid rows 1 to 5 from top to bottom, with label, slider and number box in
    // columns 0 to 2. The noise button and Apply have the fixed rows 6 and 7, so another entry
    // here means moving those too.
    const struct
    {
        QLabel* label;
        QSlider* slider;
        QWidget* spin;
    } rows[] = {
        {countLabel, countSlider, countSpin},
        {evenLabel, evenSlider, evenSpin},
        {oddLabel, oddSlider, oddSpin},
        {attenuationLabel, attenuationSlider, attenuationSpin},
        {overtoneStretchLabel, overtoneStretchSlider, overtoneStretchSpin},
    };
    for (int row = 0; row < int(std::size(rows)); ++row) {
        gridLayout->addWidget(rows[row].label, row + 1, 0, 1, 1);
        gridLayout->addWidget(rows[row].slider, row + 1, 1, 1, 1);
        gridLayout->addWidget(rows[row].spin, row + 1, 2, 1, 1);
    }
    gridLayout->addWidget(noiseButton, 6, 1, 1, 1);
    gridLayout->addItem(spacer, 7, 0, 1, 1);
    gridLayout->addWidget(activateButton, 7, 1, 1, 1);

    retranslateUi(wizard);
    // Connects slots to children by object name, so on_activateButton_clicked is reached through
    // the child named "activateButton". The names must be set before this call, and renaming only
    // one side disconnects Apply without a compile error.
    QMetaObject::connectSlotsByName(wizard);
}

void HarmonicOvertonesWizardForm::retranslateUi(QWidget* wizard)
{
    // Translations are looked up under this context, so it has to match the one in the translation
    // files.
    const char* context = "TimbrekitUI::HarmonicOvertonesWizard";
    wizard->setWindowTitle(QCoreApplication::translate(context, "Form"));
    countLabel->setText(QCoreApplication::translate(context, "Overtone count"));
    evenLabel->setText(QCoreApplication::translate(context, "Even overtones"));
    oddLabel->setText(QCoreApplication::translate(context, "Odd overtones"));
    attenuationLabel->setText(QCoreApplication::translate(context, "High attenuation"));
    overtoneStretchLabel->setText(QCoreApplication::translate(context, "Overtone stretch"));
    noiseButton->setText(QCoreApplication::translate(context, "Noise synthesis"));
    activateButton->setText(QCoreApplication::translate(context, "Apply"));
}

HarmonicOvertonesWizard::HarmonicOvertonesWizard(QWidget* parent)
    : QWidget(parent)
    , m_form(new HarmonicOvertonesWizardForm)
    , m_count(new Widgetry::SliderAndSpinboxLogic(nullptr))
    , m_odd(new Widgetry::SliderAndSpinboxLogic(nullptr))
    , m_even(new Widgetry::SliderAndSpinboxLogic(nullptr))
    , m_attenuation(new Widgetry::SliderAndSpinboxLogic(nullptr))
    , m_stretch(new Widgetry::SliderAndSpinboxLogic(nullptr))
{
    // The widgets must exist before the logic objects below can be tied to them.
    m_form->setupUi(this);
    m_odd->init(m_form->oddSlider, m_form->oddSpin, -30.0, 0.0, -10.0);
    m_even->init(m_form->evenSlider, m_form->evenSpin, -30.0, 0.0, -10.0);
    m_count->init(m_form->countSlider, m_form->countSpin, 1, 100, 20);
    m_attenuation->init(m_form->attenuationSlider, m_form->attenuationSpin, -20.0, 5.0, -5.0);
    // The bounds are float values widened to double. As double, 1.1f is about 1.10000002, so a
    // float parameter of 1.1f lies on the bound and not just beyond a bound of 1.1.
    m_stretch->init(m_form->overtoneStretchSlider, m_form->overtoneStretchSpin, double(0.3f), double(1.1f), 1.0);
    // A lone radio button could be unchecked by a second click; in an exclusive group of its own it
    // stays checked, as a radio button does.
    m_noiseGroup = new QButtonGroup(this);
    m_noiseGroup->setExclusive(true);
    m_noiseGroup->addButton(m_form->noiseButton);
}

HarmonicOvertonesWizard::~HarmonicOvertonesWizard()
{
    // The logic objects were made with a null parent, so no Qt parent deletes them. They go here,
    // while the sliders and number boxes still exist; those are children of this widget and are
    // destroyed after this body has run.
    delete m_count;
    delete m_odd;
    delete m_even;
    delete m_attenuation;
    delete m_stretch;
    delete m_form;
}

void HarmonicOvertonesWizard::init(std::shared_ptr<Timbrekit::HarmonicOvertones::Definition> definition)
{
    // A null definition leaves the controls as they were and makes Apply do nothing.
    m_definition = std::move(definition);
    if (!m_definition)
        return;
    const Timbrekit::HarmonicOvertones::WizardParameters& parameters = m_definition->wizardParameters();
    m_odd->setValueDouble(parameters.oddLevel);
    m_even->setValueDouble(parameters.evenLevel);
    m_attenuation->setValueDouble(parameters.highAttenuation);
    m_count->setValueInt(parameters.overtoneCount);
    m_stretch->setValueDouble(parameters.overtoneStretch);
    // Qt does not let the checked button of an exclusive group be unchecked, so a parameter of
    // false could not be shown after true. The group is opened for this one assignment.
    m_noiseGroup->setExclusive(false);
    m_form->noiseButton->setChecked(parameters.noise);
    m_noiseGroup->setExclusive(true);
}

void HarmonicOvertonesWizard::on_activateButton_clicked()
{
    if (!m_definition)
        return;
    // The definition is changed before the signal goes out, so receivers already find the new
    // overtones.
    applyToDefinition();
    emit activated();
}

void HarmonicOvertonesWizard::applyToDefinition()
{
    // A reference into the definition, not a copy: the assignments below change its parameters
    // directly. applyWizardParameters takes no arguments and works from what is stored, so it has
    // to come last.
    Timbrekit::HarmonicOvertones::WizardParameters& parameters = m_definition->wizardParameters();
    parameters.overtoneCount = int(m_count->value());
    parameters.oddLevel = float(m_odd->value());
    parameters.evenLevel = float(m_even->value());
    parameters.highAttenuation = float(m_attenuation->value());
    parameters.overtoneStretch = float(m_stretch->value());
    parameters.noise = m_form->noiseButton->isChecked();
    m_definition->applyWizardParameters();
}

} // namespace TimbrekitUI
