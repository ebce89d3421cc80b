#pragma once

// The modal alerts the shell shows (fatal start-up failures, configuration files, confirmations of
// installs that a URL asked for). Behind an interface so that tests can answer them.

#include <QString>

class KesAlerts {
public:
    virtual ~KesAlerts() = default;

    /// A modal message with an informative text and one button to close it.
    virtual void showAlert(const QString &message, const QString &informativeText) = 0;
    /// A modal question; true when the user chose the confirming button.
    virtual bool confirm(const QString &message, const QString &informativeText,
                         const QString &confirmButtonTitle) = 0;
    /// The same with a cancelling button of the given title, which is the default.
    virtual bool confirm(const QString &message, const QString &informativeText,
                         const QString &confirmButtonTitle, const QString &cancelButtonTitle)
    {
        (void)cancelButtonTitle;
        return confirm(message, informativeText, confirmButtonTitle);
    }
};
