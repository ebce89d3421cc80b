/*
 * Runs the program as a child process in a home of its own and observes it from outside: the
 * session bus tells whether it is ready, and /proc tells which ports it listens on. start() turns
 * the options into an environment and a settings file, waitUntilReady() then polls the bus, and
 * stop(), which the destructor calls as well, ends the child. Waiting for readiness keeps the
 * test's event loop turning, whereas starting and stopping block it.
 */
#include "KestrixProcess.h"

#include "TestDesktop.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSet>

#include <algorithm>

namespace kestest {

// m_home reads m_options, so m_options must stay declared before it in the class. The home is
// settled here: changing options().home later has no effect.
KestrixProcess::KestrixProcess(Options options)
    : m_options(std::move(options)), m_home(m_options.home.isEmpty() ? makeTempDir() : m_options.home)
{}

KestrixProcess::~KestrixProcess()
{
    stop();
}

QString KestrixProcess::programPath()
{
    // The link resolves to the running test binary, so the path depends neither on the working
    // directory nor on an application object.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/Kestrix");
}

bool KestrixProcess::busNameOwned()
{
    int status = 0;
    const QByteArray reply = runTool(
        QStringLiteral("gdbus"),
        {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
         QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
         QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
         QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("com.harrowind.kestrix")},
        &status);
    // gdbus prints the answer as a tuple, "(true,)", so it is searched for the word instead of
    // compared with it.
    return status == 0 && reply.contains("true");
}

bool KestrixProcess::start()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheFolder());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder());
    // These come after the XDG folders and can override them; the removals below come last and win
    // over both.
    for (auto it = m_options.environment.cbegin(); it != m_options.environment.cend(); ++it)
        env.insert(it.key(), it.value());
    for (const QString &name : m_options.removedEnvironment)
        env.remove(name);
    m_process.setProcessEnvironment(env);
    if (m_options.keepOutput) {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
    } else {
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
    }
    const QString settings = configFolder() + QStringLiteral("/kestrix/com.harrowind.kestrix.plist");
    // A settings file already in the home is left alone, so a second start in the same home keeps
    // what an earlier run saved there.
    if (m_options.returningUser && !QFileInfo::exists(settings)) {
        QDir().mkpath(QFileInfo(settings).absolutePath());
        QFile file(settings);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                       "<key>LastRunVersion</key><integer>1</integer></dict></plist>\n") < 0)
            return false;
    }
    m_process.start(programPath(), m_options.arguments);
    return m_process.waitForStarted();
}

bool KestrixProcess::waitUntilReady(int timeoutMs)
{
    // The program's exit ends the wait too, so a crash at start fails at once and not after the
    // whole timeout; the last isRunning() tells the two outcomes apart.
    return pumpUntil([this] { return !isRunning() || busNameOwned(); }, timeoutMs) && isRunning();
}

void KestrixProcess::stop(int timeoutMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(timeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(timeoutMs);
    }
}

QString KestrixProcess::output()
{
    // Reading drains the process's buffer, so the text is gathered in m_output and each call
    // returns it from the beginning.
    if (m_options.keepOutput)
        m_output += m_process.readAll();
    return QString::fromUtf8(m_output);
}

QList<quint16> KestrixProcess::listeningPorts() const
{
    // The program's sockets by inode ("socket:[1234]" links among its descriptors).
    QSet<QByteArray> inodes;
    const QString fdFolder = QStringLiteral("/proc/%1/fd").arg(pid());
    for (const QString &name : QDir(fdFolder).entryList(QDir::Files | QDir::System)) {
        // Qt makes the link's text an absolute path: the socket's name ends it.
        const QString link = QFile::symLinkTarget(fdFolder + QLatin1Char('/') + name);
        const qsizetype open = link.indexOf(QLatin1String("socket:["));
        // For a link ending in "socket:[1234]", open + 8 skips "socket:[" and chopped(1) drops the
        // bracket, which leaves "1234".
        if (open >= 0 && link.endsWith(QLatin1Char(']')))
            inodes.insert(link.mid(open + 8).chopped(1).toLatin1());
    }
    // /proc/net/tcp rows: "sl local_address rem_address st ... inode"; state 0A is LISTEN.
    QList<quint16> ports;
    QFile table(QStringLiteral("/proc/%1/net/tcp").arg(pid()));
    if (!table.open(QIODevice::ReadOnly))
        return ports;
    for (const QByteArray &line : table.readAll().split('\n').mid(1)) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The table covers the whole network namespace, so the inode is what ties a row to this
        // program.
        if (fields.size() < 10 || fields[3] != "0A" || !inodes.contains(fields[9]))
            continue;
        const QList<QByteArray> local = fields[1].split(':');
        if (local.size() != 2 || (local[0] != "0100007F" && local[0] != "00000000"))
            continue;
        ports.append(quint16(local[1].toUInt(nullptr, 16)));
    }
    std::sort(ports.begin(), ports.end());
    return ports;
}

} // namespace kestest
