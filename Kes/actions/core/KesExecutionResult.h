#pragma once

// How every action, script function and service reports its outcome: a status, a value and, for
// failures and stops, a one-line reason. Built on any thread and read on the main thread: the
// object-valued properties are guarded, the plain ones are set before the result is handed on.

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>

class KesJSRef;
class KesExecutionResult;
using KesExecutionResultPtr = std::shared_ptr<KesExecutionResult>;
Q_DECLARE_METATYPE(KesExecutionResultPtr)

/// Outcomes; compared with plain integers elsewhere, so a plain enumeration over qint64.
enum KesExecutionStatus : qint64 {
    KesExecutionStatusSuccess = 0,
    KesExecutionStatusError = 1,
    KesExecutionStatusSettingsError = 2,
    KesExecutionStatusPermissionError = 3,
    KesExecutionStatusCallbackFollows = 4,
    KesExecutionStatusStopped = 5,
    KesExecutionStatusUnknown = 6,
};

/// Which privacy permission a permission failure needs.
enum KesPermissionPane : qint64 {
    KesPermissionPaneAutomation = 0,
    KesPermissionPaneReminders = 1,
};

class KesExecutionResult {
public:
    /// A new result: status unknown, no value, no reason.
    KesExecutionResult();
    KesExecutionResult(const KesExecutionResult &) = delete;
    KesExecutionResult &operator=(const KesExecutionResult &) = delete;

    static KesExecutionResultPtr unknown();
    static KesExecutionResultPtr success();
    /// Success with the text as value (no value for a null text).
    static KesExecutionResultPtr successWithText(const QString &text);
    static KesExecutionResultPtr callbackFollows();
    /// Stopped, with the reason "Stopped by user".
    static KesExecutionResultPtr stopped();
    static KesExecutionResultPtr generalFailureWithReason(const QString &reason);
    static KesExecutionResultPtr settingsFailureWithReason(const QString &reason);
    static KesExecutionResultPtr permissionFailureWithReason(const QString &reason);

    KesExecutionStatus status() const { return m_status; }
    void setStatus(KesExecutionStatus status) { m_status = status; }

    /// A string, a map, a list or a number, or an invalid QVariant for none.
    QVariant value() const;
    /// A QVariant holding a null QString is stored as no value.
    void setValue(const QVariant &value);
    /// The value when it is a string, else a null QString.
    QString text() const;

    std::shared_ptr<KesJSRef> jsRef() const;
    void setJsRef(std::shared_ptr<KesJSRef> jsRef);

    /// Null when no reason is set.
    QString failureReason() const;
    void setFailureReason(const QString &reason);

    /// A settings failure caused by a missing or rejected sign-in.
    bool isNotSignedIn() const { return m_notSignedIn; }
    void setNotSignedIn(bool notSignedIn) { m_notSignedIn = notSignedIn; }

    /// A KesPermissionPane value.
    qint64 permissionPane() const { return m_permissionPane; }
    void setPermissionPane(qint64 pane) { m_permissionPane = pane; }

    /// For logs: "<status name>[: <reason>] (<value summary>)", e.g. "success (text[12 chars])".
    QString description() const;
    /// "success", "error", "settings error", "permission error", "callback follows", "stopped", else
    /// "unknown".
    static QString statusName(qint64 status);

private:
    static KesExecutionResultPtr make(KesExecutionStatus status, const QString &reason = QString());

    KesExecutionStatus m_status = KesExecutionStatusUnknown;
    bool m_notSignedIn = false;
    qint64 m_permissionPane = KesPermissionPaneAutomation;

    mutable std::mutex m_mutex;
    QVariant m_value;
    std::shared_ptr<KesJSRef> m_jsRef;
    QString m_failureReason;
};
