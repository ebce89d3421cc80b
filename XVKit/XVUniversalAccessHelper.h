#pragma once

// Whether this program may read other applications' text through accessibility ("axEnabled"), a way to
// ask for it, and a notification when that changes. On Linux there is no per-program permission: the
// program is trusted when the desktop's accessibility bus is enabled (Platform/a11ystatus). The state is
// only as fresh as the last refreshState, which the application shell calls from its housekeeping.

#include "XVKit/XVKeyValueObservable.h"

#include <QString>

#include <functional>
#include <memory>

/// Posted on the main queue with the shared helper as sender and {"axEnabled": new state}.
inline const QString XVUniversalAccessStateChangedNotification =
    QStringLiteral("XVUniversalAccessStateChangedNotification");

class XVUniversalAccessHelper : public XVKeyValueObservable {
public:
    static inline const QString AxEnabledKey = QStringLiteral("axEnabled");

    /// Runs refreshState once. Tests make their own; the program uses sharedInstance().
    XVUniversalAccessHelper();
    ~XVUniversalAccessHelper() override;
    XVUniversalAccessHelper(const XVUniversalAccessHelper &) = delete;
    XVUniversalAccessHelper &operator=(const XVUniversalAccessHelper &) = delete;

    static XVUniversalAccessHelper &sharedInstance();

    /// The live state. With prompt and the state off, first asks the session to switch accessibility on;
    /// when it refuses, the explanation is shown through the prompt handler. Returns the state after that.
    static bool checkAxTrustedWithPrompt(bool prompt);
    /// checkAxTrustedWithPrompt(true); the settings window's permission box calls it.
    static bool enableUniversalAccess();
    /// Where the explanation goes when accessibility cannot be switched on by the program (the shell
    /// shows it in a window); without a handler it is logged.
    static void setPromptHandler(std::function<void(const QString &explanation)> handler);
    /// How the user switches accessibility on, in this system's words.
    static QString permissionExplanation();

    /// The live state, without prompting.
    bool isAxEnabled() const;
    /// Reads the live state; when it differs from the state seen last, tells "axEnabled" observers (the
    /// will-change at once, the did-change on the main queue) and posts the notification on the main queue.
    void refreshState();

    QVariant valueForKey(const QString &key) const override;

private:
    bool m_axWasEnabled = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
