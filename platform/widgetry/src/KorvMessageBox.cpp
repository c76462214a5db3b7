/*
 * Asks the user something, either through a box object that reports by the signal answered() or
 * through a blocking call that returns the button. One responder, shared by the whole program, can
 * answer both kinds in the user's place. In the box object m_answered keeps the signal to a single
 * emission, whether the answer comes from the dialog or from complete().
 */
#include <Widgetry/KorvMessageBox.h>

#include <Basalt/Trace.h>

#include <QPointer>
#include <QTimer>

namespace Widgetry {

namespace {

// Built on first use, so it does not depend on the order in which static objects of different
// files are made. An empty function means that the user is asked.
KorvMessageBox::Responder& responder()
{
    static KorvMessageBox::Responder s_responder;
    return s_responder;
}

QMessageBox::Icon iconFor(int purpose)
{
    switch (purpose) {
    case 1:
        return QMessageBox::Question;
    case 2:
        return QMessageBox::Warning;
    case 3:
        return QMessageBox::Critical;
    // Purpose 0, which information() passes, lands here together with unknown numbers.
    default:
        return QMessageBox::Information;
    }
}

} // namespace

KorvMessageBox::KorvMessageBox(int purpose, const QString& text, QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton defaultButton, QWidget* parent)
    : QMessageBox(iconFor(purpose), QStringLiteral("Strimbly"), text, buttons, parent)
    , m_purpose(purpose)
{
    setAttribute(Qt::WA_DeleteOnClose);
    if (defaultButton != QMessageBox::NoButton)
        setDefaultButton(defaultButton);
    connect(this, &QMessageBox::finished, this, [this](int result) {
        if (!m_answered) {
            m_answered = true;
            emit answered(static_cast<QMessageBox::StandardButton>(result));
        }
    });
    Basalt::Trace::info("KorvMessageBox # %s", text.toUtf8().constData());
    if (responder()) {
        QPointer<KorvMessageBox> self(this);
        // The answer waits for the event loop, so the creator has time to connect to answered().
        // The responder is looked up again at that point and must still be set.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->complete(responder()(self->m_purpose, self->text()));
        });
        return;
    }
    open();
}

KorvMessageBox::~KorvMessageBox() = default;

void KorvMessageBox::complete(QMessageBox::StandardButton button)
{
    if (m_answered)
        return;
    // Set before the signal, so a slot that closes the box cannot cause a second answer through
    // finished().
    m_answered = true;
    emit answered(button);
    // A box answered before it was ever shown does not delete itself on close.
    hide();
    deleteLater();
}

QMessageBox::StandardButton KorvMessageBox::ask(int purpose, QWidget* parent, const QString& text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    Basalt::Trace::info("KorvMessageBox # %s", text.toUtf8().constData());
    if (responder())
        return responder()(purpose, text);
    // A plain QMessageBox, since this one lives on the stack and a KorvMessageBox deletes itself
    // on close.
    QMessageBox box(iconFor(purpose), QStringLiteral("Strimbly"), text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton KorvMessageBox::warning(QWidget* parent, const QString& text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return ask(2, parent, text, buttons, defaultButton);
}

QMessageBox::StandardButton KorvMessageBox::information(QWidget* parent, const QString& text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return ask(0, parent, text, buttons, defaultButton);
}

QMessageBox::StandardButton KorvMessageBox::question(QWidget* parent, const QString& text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return ask(1, parent, text, buttons, defaultButton);
}

void KorvMessageBox::setResponder(Responder responderFunction)
{
    responder() = std::move(responderFunction);
}

} // namespace Widgetry
