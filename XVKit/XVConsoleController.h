#pragma once

// The debug console: a floating window showing the in-memory log (XVLogger) as a live table, one row per
// entry (the time in grey, the message; the console's own notices in blue). Running, it follows the
// newest entry and refuses selection and wheel scrolling; paused, the logger stops recording normal
// entries and the user may scroll, select rows and copy them. Appends reach the table in batches at most
// every 0.05 s and only while the window is visible. Copying goes through the program's one clipboard
// (platform::Pasteboard), never a second owner of CLIPBOARD. Main thread.

#include "XVKit/XVAttributedString.h"
#include "XVKit/XVLogger.h"

#include "Platform/notification/NotificationCenter.h"

#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class QCheckBox;
class QPushButton;
class XVConsoleModel;
class XVConsoleScrollView;

class XVConsoleController : public QWidget {
public:
    /// The model role that holds a row's styled text (an XVAttributedString).
    static constexpr int StyledTextRole = Qt::UserRole + 1;
    static constexpr int RefreshDelayMs = 50;
    inline static const QString FrameAutosaveName = QStringLiteral("XVDebugWindow");
    /// What the "Log User Text" check box switches.
    inline static const QString LogPrivateStringsKey = QStringLiteral("LogPrivateStrings");

    explicit XVConsoleController(QWidget *parent = nullptr);
    ~XVConsoleController() override;

    /// Shows the logger; it records normal entries exactly while the console is not paused.
    void setLogger(const std::shared_ptr<XVLogger> &logger);
    std::shared_ptr<XVLogger> logger() const { return m_logger.lock(); }

    bool paused() const { return m_paused; }
    void setPaused(bool paused);

    /// Floating, centred, shown on the next turn of the main queue.
    void showWindow();
    void clearLog();
    /// A console notice: recorded even while paused.
    void logOwnEvent(const QString &text);
    /// The selected rows' plain text, each followed by a line feed, onto the clipboard.
    void copy();
    /// Applies the logger's pending entries in one batch and scrolls to the bottom.
    void updateConsole();
    void scrollToBottom();

    /// The time ("HH:mm:ss.S") and a space in grey, then the message (blue for "special").
    static XVAttributedString formatEntry(const QVariantMap &entry);

    QString uiStringDebugConsole() const;
    static QString uiStringClear() { return QStringLiteral("Clear"); }
    static QString uiStringPause() { return QStringLiteral("Pause"); }
    static QString uiStringLogPrivate() { return QStringLiteral("Log User Text"); }

    XVConsoleScrollView *consoleTableView() const { return m_table; }
    XVConsoleModel *model() const { return m_model; }
    bool refreshPending() const { return m_refreshTimer.isActive(); }
    QPushButton *pauseButton() const { return m_pauseButton; }
    QPushButton *clearButton() const { return m_clearButton; }
    QCheckBox *logPrivateCheckBox() const { return m_logPrivate; }

private:
    void updatesWaiting();
    void entriesChanged(const platform::Notification &notification);
    void applyPaused();

    std::weak_ptr<XVLogger> m_logger;
    bool m_paused = false;
    QTimer m_refreshTimer;
    XVConsoleModel *m_model = nullptr;
    XVConsoleScrollView *m_table = nullptr;
    QPushButton *m_pauseButton = nullptr;
    QPushButton *m_clearButton = nullptr;
    QCheckBox *m_logPrivate = nullptr;
    platform::NotificationObservation m_waitingObservation;
    platform::NotificationObservation m_changedObservation;
    std::shared_ptr<XVConsoleController *> m_self;
};
