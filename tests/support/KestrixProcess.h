#pragma once

// The built Kestrix as the desktop tests and the benchmarks meet it: started from beside the running
// executable with a home of its own (XDG data, cache and config folders under one temporary folder), its
// standard output and error kept together, stopped at the end.

#include <QHash>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kestest {

class KestrixProcess {
public:
    struct Options {
        /// The home folder; a new temporary one when empty.
        QString home;
        /// Variables added to the program's environment.
        QHash<QString, QString> environment;
        /// Variables removed from it.
        QStringList removedEnvironment;
        QStringList arguments;
        /// Keep the output (false sends it to the null device: a benchmark's process never blocks on it).
        bool keepOutput = true;
        /// Starts as a returning user: a home without settings gets one that records an earlier run, so
        /// that the first start's settings window does not open over the test's own application (and
        /// into every search of the program's accessible elements). False starts as a new user.
        bool returningUser = true;
    };

    explicit KestrixProcess(Options options);
    KestrixProcess() : KestrixProcess(Options{}) {}
    ~KestrixProcess();
    KestrixProcess(const KestrixProcess &) = delete;
    KestrixProcess &operator=(const KestrixProcess &) = delete;

    /// The Kestrix executable beside the running one.
    static QString programPath();
    /// True while the program's scripting commands own their name on the session bus.
    static bool busNameOwned();

    /// What start() uses; change it before starting.
    Options &options() { return m_options; }

    /// Starts the program; false if it could not be started.
    bool start();
    /// Waits until the program's scripting commands answer on the session bus.
    bool waitUntilReady(int timeoutMs = 20000);
    /// Ends the program (SIGTERM, then SIGKILL after timeoutMs) and waits for it.
    void stop(int timeoutMs = 5000);

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }
    const QString &home() const { return m_home; }
    QString configFolder() const { return m_home + QStringLiteral("/config"); }
    QString dataFolder() const { return m_home + QStringLiteral("/data"); }
    QString cacheFolder() const { return m_home + QStringLiteral("/cache"); }
    /// Everything the program printed so far.
    QString output();
    /// The ports of 127.0.0.1 (or every IPv4 address) that the program listens on, lowest first; read from
    /// /proc, so that a client finds its local server even when another program took the first port.
    QList<quint16> listeningPorts() const;
    QProcess &process() { return m_process; }

private:
    Options m_options;
    QString m_home;
    QProcess m_process;
    QByteArray m_output;
};

} // namespace kestest
