/*
 * Shows alerts in two ways. showAlert and ask put a recipe for a box in m_pending and return;
 * openNext builds and opens one box at a time, and its finished signal leads to the completion and
 * then the next box. showModalAlert and confirm bypass that queue and block in exec until the user
 * answers.
 */
#include "Kes/shell/KesQtAlerts.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <memory>
#include <utility>

namespace {

void setUpBox(QMessageBox &box, const QString &message, const QString &informativeText)
{
    box.setWindowTitle(QStringLiteral("Kestrix"));
    box.setText(message);
    box.setInformativeText(informativeText);
}

QPushButton *addQuestionButtons(QMessageBox &box, const KesAlertQuestion &question)
{
    QPushButton *cancelButton = box.addButton(question.cancelButtonTitle, QMessageBox::RejectRole);
    QPushButton *confirmButton = box.addButton(question.confirmButtonTitle, QMessageBox::AcceptRole);
    // Cancel takes both the Return and the Escape key, so confirming needs a deliberate choice.
    box.setDefaultButton(cancelButton);
    box.setEscapeButton(cancelButton);
    return confirmButton;
}

} // namespace

KesQtAlerts::~KesQtAlerts()
{
    // Alerts still waiting or on screen are dropped without calling their completions. The box is
    // disconnected before deletion so that its teardown cannot reach the finished handler, which
    // uses this object.
    m_pending.clear();
    if (QMessageBox *box = m_open) {
        box->disconnect();
        delete box;
    }
}

void KesQtAlerts::showAlert(const QString &message, const QString &informativeText,
                            std::function<void()> completion)
{
    // The box is built only when its turn comes, so waiting alerts hold just their texts.
    enqueue({[message, informativeText](std::function<bool(QMessageBox *)> *confirmed) {
                 auto *box = new QMessageBox;
                 setUpBox(*box, message, informativeText);
                 box->setStandardButtons(QMessageBox::Ok);
                 *confirmed = [](QMessageBox *) {
                     // A plain alert has nothing to decline: however it is closed, its completion
                     // runs.
                     return true;
                 };
                 return box;
             },
             [completion = std::move(completion)](bool) {
                 if (completion)
                     completion();
             }});
}

void KesQtAlerts::ask(const KesAlertQuestion &question, std::function<void(bool confirmed)> completion)
{
    enqueue({[question](std::function<bool(QMessageBox *)> *confirmed) {
                 auto *box = new QMessageBox;
                 setUpBox(*box, question.message, question.informativeText);
                 QPushButton *confirmButton = addQuestionButtons(*box, question);
                 *confirmed = [confirmButton](QMessageBox *shown) {
                     return shown->clickedButton() == confirmButton;
                 };
                 return box;
             },
             std::move(completion)});
}

void KesQtAlerts::enqueue(Pending pending)
{
    m_pending.append(std::move(pending));
    if (!m_open)
        openNext();
}

void KesQtAlerts::openNext()
{
    // Also reached after a completion that has itself opened an alert through enqueue; the open
    // box then makes this call do nothing.
    if (m_open || m_pending.isEmpty())
        return;
    Pending pending = m_pending.takeFirst();
    // Shared because make fills the function in now while the finished handler calls it later,
    // after this method has returned.
    auto confirmed = std::make_shared<std::function<bool(QMessageBox *)>>();
    QMessageBox *box = pending.make(confirmed.get());
    m_open = box;
    QObject::connect(box, &QDialog::finished, box,
                     [this, box, confirmed, completion = std::move(pending.completion)](int) {
                         // The clicked button is read while the box still exists. The box is
                         // inside its own signal here, so it is released with deleteLater rather
                         // than deleted.
                         const bool answer = (*confirmed)(box);
                         box->deleteLater();
                         m_open = nullptr;
                         // The answer runs on a later turn, outside the box's signal; the next alert
                         // opens after it, so an alert the answer asks for queues behind the waiting ones.
                         QMetaObject::invokeMethod(
                             QCoreApplication::instance(),
                             [this, alive = std::weak_ptr<int>(m_lifetime), completion, answer] {
                                 // The completion runs even if the alerts are gone by now. The
                                 // lifetime is tested after it, since the completion itself may
                                 // destroy them.
                                 if (completion)
                                     completion(answer);
                                 if (!alive.expired())
                                     openNext();
                             },
                             Qt::QueuedConnection);
                     });
    box->open();
}

void KesQtAlerts::showModalAlert(const QString &message, const QString &informativeText)
{
    QMessageBox box;
    setUpBox(box, message, informativeText);
    box.setStandardButtons(QMessageBox::Ok);
    // Runs a nested event loop, so timers and queued calls go on, and a queued alert may be on
    // screen at the same time.
    box.exec();
}

bool KesQtAlerts::confirm(const QString &message, const QString &informativeText,
                          const QString &confirmButtonTitle, const QString &cancelButtonTitle)
{
    QMessageBox box;
    setUpBox(box, message, informativeText);
    QPushButton *confirmButton =
        addQuestionButtons(box, {message, informativeText, confirmButtonTitle, cancelButtonTitle});
    box.exec();
    return box.clickedButton() == confirmButton;
}
