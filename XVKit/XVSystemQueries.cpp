/*
 * Answers each question from the shared workspace, the main bundle or Qt's system information,
 * fetched anew on every call. Lookups run from the most specific source to a fallback, and an
 * empty name or identifier counts as missing at each step. The URL handler is the one piece of
 * state kept between calls; a mutex guards it, and opening a URL prefers it to the workspace.
 */
#include "XVKit/XVSystemQueries.h"

#include "Platform/bundle/Bundle.h"
#include "Platform/foundation/StringFormat.h"
#include "Platform/workspace/Workspace.h"
#include "XVKit/HVSupportUtils.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSysInfo>
#include <QVersionNumber>

#include <mutex>

namespace {
struct HandlerSlot {
    std::mutex mutex;
    std::function<void(const QUrl &)> handler;
};
HandlerSlot &handlerSlot()
{
    // Built on first use, which C++ makes thread-safe, so the handler can be set before or after
    // other statics are initialised.
    static HandlerSlot slot;
    return slot;
}

std::shared_ptr<platform::Workspace> workspace()
{
    return platform::Workspace::shared();
}
} // namespace

QString XVOwnBundleIdentifier()
{
    const auto self = workspace()->applicationForPid(qint32(QCoreApplication::applicationPid()));
    if (self && !self->bundleIdentifier.isEmpty())
        return self->bundleIdentifier;
    return platform::Bundle::main()
        ->objectForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier"))
        .toString();
}

QString XVBundleIdentifierForPid(qint32 pid)
{
    const auto app = workspace()->applicationForPid(pid);
    // An application with an empty identifier gives the same null string as an unknown pid, so
    // callers need only one test.
    return app && !app->bundleIdentifier.isEmpty() ? app->bundleIdentifier : QString();
}

QString XVLocalizedNameForPid(qint32 pid)
{
    const auto app = workspace()->applicationForPid(pid);
    return app && !app->localizedName.isEmpty() ? app->localizedName : QString();
}

QString XVAppNameForBundleIdentifier(const QString &bundleIdentifier)
{
    if (bundleIdentifier.isNull())
        return QStringLiteral("?unknown");
    auto ws = workspace();
    for (const auto &app : ws->runningApplications()) {
        if (app.bundleIdentifier == bundleIdentifier) {
            if (!app.localizedName.isEmpty())
                return app.localizedName;
            // The first match decides: if it has no name, the search stops and the installed
            // application's name is tried next.
            break;
        }
    }
    const auto installed = ws->installedApplication(bundleIdentifier);
    if (installed && !installed->name.isEmpty())
        return installed->name;
    return bundleIdentifier;
}

QIcon XVAppIconForBundleIdentifier(const QString &bundleIdentifier)
{
    if (bundleIdentifier.isEmpty())
        return {};
    return workspace()->iconForBundleIdentifier(bundleIdentifier);
}

qint32 XVMenuBarOwnerPid()
{
    return workspace()->menuBarOwnerPid();
}

qint32 XVFrontmostAppPid()
{
    return workspace()->frontmostPid();
}

bool XVIsSelfFrontmost()
{
    const qint32 front = XVFrontmostAppPid();
    // A pid of 0 means that nothing is frontmost, which must not count as this program.
    return front != 0 && front == qint32(QCoreApplication::applicationPid());
}

QString XVHardwareModel()
{
    return HVSupportUtils::hardwareModel();
}

QString XVFormatOSVersion(int major, int minor, int patch)
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

QString XVOSVersionString()
{
    // Parsing stops at the first part that is not numeric and missing parts read as 0:
    // "6.8.0-45-generic" gives "6.8.0", and "6.8" gives "6.8.0" too.
    const QVersionNumber version = QVersionNumber::fromString(QSysInfo::kernelVersion());
    return XVFormatOSVersion(version.majorVersion(), version.minorVersion(), version.microVersion());
}

QVariant XVBuildNumber()
{
    const QString value =
        platform::Bundle::main()->objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).toString();
    // Takes an optional sign and the digits after any leading space, so "123.4" gives 123 and
    // "beta" gives no number.
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d+)"));
    const auto match = leading.match(value);
    if (!match.hasMatch())
        return {};
    bool ok = false;
    const qlonglong number = match.captured(1).toLongLong(&ok);
    // Digits that do not fit in 64 bits also end as an invalid variant, not as a clipped number.
    return ok ? QVariant(number) : QVariant();
}

QString XVShortVersionString()
{
    return platform::format(QStringLiteral("%@"), platform::Bundle::main()->objectForInfoDictionaryKey(
                                                      QStringLiteral("CFBundleShortVersionString")));
}

bool XVIsAppInstalled(const QString &bundleIdentifier)
{
    return !bundleIdentifier.isEmpty() && workspace()->installedApplication(bundleIdentifier).has_value();
}

void XVSetOpenURLHandler(std::function<void(const QUrl &)> handler)
{
    auto &slot = handlerSlot();
    std::lock_guard lock(slot.mutex);
    slot.handler = std::move(handler);
}

void XVOpenURL(const QUrl &url)
{
    if (url.isEmpty())
        return;
    // The handler is copied under the lock and called after its release. The mutex is not
    // recursive, so a handler that sets a new handler or opens another URL would otherwise
    // deadlock.
    std::function<void(const QUrl &)> handler;
    {
        auto &slot = handlerSlot();
        std::lock_guard lock(slot.mutex);
        handler = slot.handler;
    }
    if (handler)
        handler(url);
    else
        workspace()->openUrl(url);
}

QVariant XVNumberWithPid(qint32 pid)
{
    return QVariant::fromValue<qint32>(pid);
}

qint32 XVPidValue(const QVariant &number)
{
    // An invalid variant gives 0.
    return qint32(number.toLongLong());
}
