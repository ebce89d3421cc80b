/*
 * Copies a host's option values in one visit to the main thread and then answers from that copy,
 * so later reads need neither the host nor a lock. What may be seen is decided twice:
 * snapshotFromHost() leaves secret values out of a public snapshot, and dictionaryForExposure()
 * picks entries through the identifier list for the exposure asked for.
 */
#include "Kes/runtime/KesOptionsSnapshot.h"

#include "Kes/runtime/KesJSQueues.h"

#include "Platform/dispatch/DispatchQueue.h"
#include "Platform/foundation/StringFormat.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

namespace {

QVariant plainText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value;
    // Numbers in their shortest decimal form, booleans as 1 or 0.
    return platform::describeValue(value);
}

} // namespace

KesOptionsSnapshot::KesOptionsSnapshot(QStringList publicIdentifiers,
                                       std::optional<QStringList> allIdentifiers, QVariantMap values,
                                       KesOptionsExposure exposure)
    : m_publicIdentifiers(std::move(publicIdentifiers)), m_allIdentifiers(std::move(allIdentifiers)),
      m_values(std::move(values)), m_exposure(exposure)
{}

KesOptionsSnapshotPtr KesOptionsSnapshot::snapshotFromHost(const KesRuntimeHostPtr &host,
                                                           KesOptionsExposure exposure)
{
    // Checked before the warp below, which waits for the main thread and could deadlock from such
    // a queue.
    if (platform::DispatchQueue::getSpecific(XVWarpToMainSyncForbiddenKey))
        KesJSQueues::reportInconsistency(QStringLiteral("Options snapshot taken on a JS queue"));

    QStringList publicIdentifiers;
    std::optional<QStringList> allIdentifiers;
    // Set even when the list stays empty, so that a snapshot taken with All and no options differs
    // from a public-only one.
    if (exposure == KesOptionsExposure::All)
        allIdentifiers.emplace();
    QVariantMap values;
    // The call is synchronous, so capturing the locals by reference is fine. A null host gives an
    // empty snapshot, not a null pointer.
    XVWarpToMainSync([&] {
        if (!host)
            return;
        for (const KesRuntimeOptionPtr &option : host->runtimeOptions()) {
            if (!option)
                continue;
            const QString identifier = option->identifier();
            const bool secret = option->isSecret();
            if (!secret)
                publicIdentifiers.append(identifier);
            if (allIdentifiers)
                allIdentifiers->append(identifier);
            // With a public option a and a secret option b, Public stores the value of a and does
            // not ask the host for b; All stores both, and the public list still holds just a.
            if (!secret || exposure == KesOptionsExposure::All) {
                const QVariant value = host->currentValueForOption(option);
                // An option without a value keeps its place in the identifier lists but has no
                // entry in the map.
                if (value.isValid())
                    values.insert(identifier, value);
            }
        }
    });
    // The constructor is private, so std::make_shared cannot be used here.
    return KesOptionsSnapshotPtr(new KesOptionsSnapshot(
        std::move(publicIdentifiers), std::move(allIdentifiers), std::move(values), exposure));
}

bool KesOptionsSnapshot::coversExposure(KesOptionsExposure exposure) const
{
    return exposure == KesOptionsExposure::Public || m_exposure == KesOptionsExposure::All;
}

QStringList KesOptionsSnapshot::identifiersForExposure(KesOptionsExposure exposure) const
{
    if (exposure == KesOptionsExposure::All) {
        if (m_allIdentifiers)
            return *m_allIdentifiers;
        XVLogError(QStringLiteral("Secrets read from a public-only options snapshot"));
    }
    return m_publicIdentifiers;
}

QVariant KesOptionsSnapshot::valueForIdentifier(const QString &identifier) const
{
    // Looks in the map without regard to exposure: a snapshot taken with All also answers for
    // secret identifiers.
    return m_values.value(identifier);
}

QVariantMap KesOptionsSnapshot::dictionaryForExposure(KesOptionsExposure exposure, bool stringify) const
{
    QVariantMap result;
    // Goes through the identifiers and not the map, so asking an All snapshot for Public leaves
    // the secret values out.
    for (const QString &identifier : identifiersForExposure(exposure)) {
        const auto found = m_values.constFind(identifier);
        if (found == m_values.constEnd())
            continue;
        result.insert(identifier, stringify ? plainText(found.value()) : found.value());
    }
    return result;
}

QVariantMap KesOptionsDictionaryForHost(const KesRuntimeHostPtr &host, KesOptionsExposure exposure,
                                        bool stringify)
{
    // The same exposure is used for taking and reading, so the fallback to public identifiers does
    // not come into play.
    return KesOptionsSnapshot::snapshotFromHost(host, exposure)->dictionaryForExposure(exposure, stringify);
}
