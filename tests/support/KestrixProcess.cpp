#include "KestrixProcess.h"

#include "TestDesktop.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QProcessEnvironment>

namespace kestest {

KestrixProcess::KestrixProcess(Options options)
    : m_options(std::move(options)), m_home(m_options.home.isEmpty() ? makeTempDir() : m_options.home)
{}

KestrixProcess::~KestrixProcess()
{
    stop();
}

QString KestrixProcess::programPath()
{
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
    return status == 0 && reply.contains("true");
}

bool KestrixProcess::start()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheFolder());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder());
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
    m_process.start(programPath(), m_options.arguments);
    return m_process.waitForStarted();
}

bool KestrixProcess::waitUntilReady(int timeoutMs)
{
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
    if (m_options.keepOutput)
        m_output += m_process.readAll();
    return QString::fromUtf8(m_output);
}

} // namespace kestest
