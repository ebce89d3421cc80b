#pragma once

// KesAlerts through QMessageBox. The answering alerts open with open() and report through the box's
// finished signal; one is on screen at a time and the others wait their turn in order.

#include "Kes/shell/KesAlerts.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <memory>

class KesQtAlerts : public KesAlerts {
public:
    KesQtAlerts() = default;
    ~KesQtAlerts() override;
    KesQtAlerts(const KesQtAlerts &) = delete;
    KesQtAlerts &operator=(const KesQtAlerts &) = delete;

    using KesAlerts::showAlert;
    void showAlert(const QString &message, const QString &informativeText,
                   std::function<void()> completion) override;
    void ask(const KesAlertQuestion &question, std::function<void(bool confirmed)> completion) override;
    void showModalAlert(const QString &message, const QString &informativeText) override;
    bool confirm(const QString &message, const QString &informativeText, const QString &confirmButtonTitle,
                 const QString &cancelButtonTitle) override;

    /// The alert on screen, if any (tests answer it).
    QMessageBox *openAlert() const { return m_open; }

private:
    struct Pending {
        /// Makes the box and answers whether its confirming button was chosen.
        std::function<QMessageBox *(std::function<bool(QMessageBox *)> *confirmed)> make;
        std::function<void(bool confirmed)> completion;
    };

    void enqueue(Pending pending);
    void openNext();

    QList<Pending> m_pending;
    QPointer<QMessageBox> m_open;
    // Answers queued for a later turn check that the alerts still exist.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
