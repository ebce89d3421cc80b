#pragma once

// The alerts the shell shows (fatal start-up failures, configuration files, confirmations of installs
// that a URL asked for). Behind an interface so that tests can answer them.
//
// Alerts that answer through a completion return at once and open one after another; the completion
// runs later on the main thread, never inside the call. Requests that arrive on a socket, D-Bus or the
// local server are answered this way only: a nested event loop inside their handler would run the
// sender's clean-up (its socket freed) under the handler's feet.

#include <QString>

#include <functional>

/// The texts of a question with two buttons; the cancelling one is the default.
struct KesAlertQuestion {
    QString message;
    QString informativeText;
    QString confirmButtonTitle;
    QString cancelButtonTitle;

    bool operator==(const KesAlertQuestion &) const = default;
};

class KesAlerts {
public:
    virtual ~KesAlerts() = default;

    /// A message with an informative text and one button to close it; completion (may be empty) runs
    /// once it is closed.
    virtual void showAlert(const QString &message, const QString &informativeText,
                           std::function<void()> completion) = 0;
    void showAlert(const QString &message, const QString &informativeText)
    {
        showAlert(message, informativeText, nullptr);
    }
    /// A question; completion gets true when the user chose the confirming button.
    virtual void ask(const KesAlertQuestion &question, std::function<void(bool confirmed)> completion) = 0;

    /// The modal forms wait in a nested event loop: only for start-up's fatal error and for callers that
    /// must answer before they return, never from the handler of a request.
    virtual void showModalAlert(const QString &message, const QString &informativeText) = 0;
    /// A modal question; true when the user chose the confirming button.
    virtual bool confirm(const QString &message, const QString &informativeText,
                         const QString &confirmButtonTitle, const QString &cancelButtonTitle) = 0;
};
