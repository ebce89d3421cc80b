#pragma once

// Keeps one copy of the program per user session. The running copy holds a lock file in
// $XDG_RUNTIME_DIR (naming its process) and listens on a local socket beside it. A later launch with
// arguments (URLs, files) hands them to the running copy and exits; a later launch without arguments
// asks the running copy to quit, waits for it, and takes over. Nothing is found or ended by process name.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class KesSingleInstance : public QObject {
    Q_OBJECT
public:
    /// How long a later launch waits for the running copy to quit, and how often it looks.
    static constexpr int QuitTimeoutMs = 5000;
    static constexpr int QuitPollIntervalMs = 100;

    /// runtimeDirectory: where the lock and the socket live ($XDG_RUNTIME_DIR).
    explicit KesSingleInstance(const QString &runtimeDirectory, QObject *parent = nullptr);
    ~KesSingleInstance() override;

    /// The directory of the current session: $XDG_RUNTIME_DIR, or the temporary folder without one.
    static QString defaultRuntimeDirectory();
    QString lockFilePath() const;
    QString socketPath() const;

    /// Takes the lock without waiting; true when this copy is now the running one.
    bool tryLock();
    /// Sends the arguments to the running copy; true when it took them. While another copy holds the
    /// lock but does not answer yet (it is starting), tries again for up to QuitTimeoutMs.
    bool forwardArguments(const QStringList &arguments) const;
    /// Asks the running copy to quit and waits for its lock, in QuitPollIntervalMs steps for at most
    /// QuitTimeoutMs (the Qt loop runs meanwhile); true when this copy holds the lock afterwards.
    /// On timeout logs "Timeout waiting for apps to terminate".
    bool terminateRunningCopyAndLock();

    /// Starts listening (after tryLock() succeeded). openHandler gets the URLs of each later launch,
    /// quitHandler runs when a later launch asks this copy to quit.
    bool listen(std::function<void(const QList<QUrl> &)> openHandler, std::function<void()> quitHandler);

    /// Program arguments as URLs: "scheme://…" texts stay URLs, anything else is a path relative to
    /// the working directory.
    static QList<QUrl> urlsForArguments(const QStringList &arguments, const QString &workingDirectory);

private:
    bool send(const QByteArray &message) const;
    bool isLockHeldElsewhere() const;
    void readMessage(class QLocalSocket *socket);

    QString m_directory;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    std::function<void(const QList<QUrl> &)> m_openHandler;
    std::function<void()> m_quitHandler;
};
