#include "Kes/shell/KesHealthRoute.h"

#include "XVKit/HVAppInfo.h"
#include "XVKit/HVSupportUtils.h"
#include "XVKit/XVCollectionUtils.h"
#include "XVKit/XVSystemQueries.h"

#include "Platform/bundle/Bundle.h"
#include "Platform/workspace/Workspace.h"

#include <QCoreApplication>

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

const QString kRoutePath = QStringLiteral("/health");

QVariant orNull(const QString &value)
{
    return value.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(value);
}

QVariant infoString(const QString &key)
{
    const QVariant value = platform::Bundle::main()->objectForInfoDictionaryKey(key);
    return value.typeId() == QMetaType::QString ? orNull(value.toString()) : QVariant::fromValue(nullptr);
}

// The build number's leading integer ("1234.5" gives 1234), else null rather than a made-up 0.
QVariant buildNumber()
{
    const QVariant number = XVBuildNumber();
    return number.isValid() ? number : QVariant::fromValue(nullptr);
}

} // namespace

// The program's identifier as XVOwnBundleIdentifier gives it: the workspace's name for this process while
// it has windows the desktop lists, else the bundle's own. Changed on the main thread, where the workspace
// tells of changes; read by answers on the server's.
struct KesHealthRoute::OwnIdentity {
    const qint32 pid = qint32(QCoreApplication::applicationPid());
    mutable std::mutex mutex;
    QString fromWorkspace;
    QString fromBundle;

    QString identifier() const
    {
        std::lock_guard lock(mutex);
        return fromWorkspace.isEmpty() ? fromBundle : fromWorkspace;
    }
    void setFromWorkspace(const QString &identifier)
    {
        std::lock_guard lock(mutex);
        fromWorkspace = identifier;
    }
};

KesHealthRoute::KesHealthRoute(QDateTime appStartTime, std::shared_ptr<platform::Workspace> workspace)
    : m_appStartTime(std::move(appStartTime)), m_workspace(std::move(workspace)),
      m_identity(std::make_shared<OwnIdentity>())
{
    // Taken here, on the main thread at registration, rather than at the first answer: the main thread
    // is busy for a while after that, and a tool asking at start-up should not wait for it.
    takeFacts();
}

KesHealthRoute::~KesHealthRoute()
{
    if (m_observerToken != 0)
        m_workspace->removeObserver(m_observerToken);
}

std::optional<QVariantMap> KesHealthRoute::handleHttpRequestUrl(const QUrl &url, const QString &,
                                                                const QVariantMap &headers,
                                                                const QByteArray &)
{
    // The route is one path: anything below it is not this answer (and is answered "Not found").
    if (url.path(QUrl::FullyEncoded) != kRoutePath)
        return std::nullopt;
    return QVariantMap{
        {QStringLiteral("body"), body()},
        {QStringLiteral("status"), 200},
        {QStringLiteral("contentType"), QStringLiteral("application/json")},
        {QStringLiteral("headers"), corsHeadersForRequestHeaders(headers)},
    };
}

QVariantMap KesHealthRoute::healthObject() const
{
    return healthObject(m_identity->identifier(), uptimeSeconds());
}

QVariantMap KesHealthRoute::healthObject(const QString &application, qint64 uptime) const
{
    QVariantMap health = m_fixedFacts;
    health.insert(QStringLiteral("application"), orNull(application));
    health.insert(QStringLiteral("uptimeSeconds"), uptime);
    return health;
}

qint64 KesHealthRoute::uptimeSeconds() const
{
    // A clock set back after the start reads as no time at all, not as a negative uptime.
    const QDateTime now = m_nowForTesting ? m_nowForTesting() : QDateTime::currentDateTimeUtc();
    return std::max<qint64>(0, m_appStartTime.msecsTo(now)) / 1000;
}

QString KesHealthRoute::body() const
{
    // Tools ask many times a second, and only the identifier and the whole seconds change the text.
    const QString application = m_identity->identifier();
    const qint64 uptime = uptimeSeconds();
    std::lock_guard lock(m_bodyMutex);
    if (m_body.isNull() || m_bodyUptime != uptime || m_bodyApplication != application) {
        m_body = XVBlocks::prettyJSONString(healthObject(application, uptime));
        m_bodyUptime = uptime;
        m_bodyApplication = application;
    }
    return m_body;
}

bool KesHealthRoute::answersAtOnce() const
{
    return true;
}

void KesHealthRoute::takeFacts()
{
    // Looking at every window and process for the program's own name took most of an answer's time; the
    // workspace tells when this process's windows come and go, and only that changes the name.
    if (!m_workspace)
        m_workspace = platform::Workspace::shared();
    m_observerToken = m_workspace->addObserver(
        [identity = std::weak_ptr<OwnIdentity>(m_identity)](platform::WorkspaceChange change,
                                                            const platform::RunningApplication &app) {
            const auto own = identity.lock();
            if (!own || app.pid != own->pid)
                return;
            own->setFromWorkspace(change == platform::WorkspaceChange::Terminated ? QString()
                                                                                  : app.bundleIdentifier);
        });
    // Asked after the observer is in place, so that a change from here on is not missed.
    const auto self = m_workspace->applicationForPid(m_identity->pid);
    {
        std::lock_guard lock(m_identity->mutex);
        if (self)
            m_identity->fromWorkspace = self->bundleIdentifier;
        m_identity->fromBundle = platform::Bundle::main()
                                     ->objectForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier"))
                                     .toString();
    }

    // The build, the system's release and kernel and the machine do not change while the program runs.
    m_fixedFacts = QVariantMap{
        {QStringLiteral("releaseChannel"), orNull(HVAppInfo::releaseChannel())},
        {QStringLiteral("releaseEdition"), orNull(HVAppInfo::releaseEdition())},
        {QStringLiteral("versionString"), infoString(QStringLiteral("CFBundleShortVersionString"))},
        {QStringLiteral("versionNumber"), buildNumber()},
        {QStringLiteral("osVersion"), orNull(HVSupportUtils::systemVersionDescription())},
        {QStringLiteral("hardwareModel"), orNull(HVSupportUtils::hardwareModel())},
    };
}

QVariantMap KesHealthRoute::corsHeadersForRequestHeaders(const QVariantMap &requestHeaders)
{
    // The answer depends on the origin: a cache must not give one origin's answer to another.
    QVariantMap cors{{QStringLiteral("Vary"), QStringLiteral("Origin")}};
    QVariant originValue;
    for (auto it = requestHeaders.constBegin(); it != requestHeaders.constEnd(); ++it) {
        if (it.key().compare(QLatin1String("Origin"), Qt::CaseInsensitive) == 0)
            originValue = it.value();
    }
    if (originValue.typeId() != QMetaType::QString)
        return cors;
    const QString origin = originValue.toString();
    // Only the maker's site: a page of any local development server is not one the program needs.
    if (origin == HVSupportUtils::makerWebHost()) {
        cors.insert(QStringLiteral("Access-Control-Allow-Origin"), origin);
        cors.insert(QStringLiteral("Access-Control-Allow-Private-Network"), QStringLiteral("true"));
    }
    return cors;
}
