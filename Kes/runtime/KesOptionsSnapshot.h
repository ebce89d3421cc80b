#pragma once

// A host's option values taken on the main thread for one run of script work, read anywhere afterwards.
// Immutable once made. A public-only snapshot (exposure Public) holds no secret value at all, so nothing
// read from it can leak one.

#include "Kes/runtime/KesOptionsExposure.h"
#include "Kes/runtime/KesRuntimeHost.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class KesOptionsSnapshot;
using KesOptionsSnapshotPtr = std::shared_ptr<const KesOptionsSnapshot>;

class KesOptionsSnapshot {
public:
    /// Gathers the values on the main thread (waiting for it when called elsewhere). Never from a script
    /// queue: they must not wait for the main thread, so snapshots are taken before work enters them.
    static KesOptionsSnapshotPtr snapshotFromHost(const KesRuntimeHostPtr &host, KesOptionsExposure exposure);

    /// Identifiers of the non-secret runtime options, in the host's order.
    const QStringList &publicIdentifiers() const { return m_publicIdentifiers; }
    /// Identifiers of all runtime options; none for a public-only snapshot.
    const std::optional<QStringList> &allIdentifiers() const { return m_allIdentifiers; }
    const QVariantMap &values() const { return m_values; }
    KesOptionsExposure exposure() const { return m_exposure; }

    /// Public is covered by every snapshot, All only by one taken with All.
    bool coversExposure(KesOptionsExposure exposure) const;
    /// For All on a public-only snapshot: logs "Secrets read from a public-only options snapshot" and
    /// gives the public identifiers.
    QStringList identifiersForExposure(KesOptionsExposure exposure) const;
    /// Invalid when the snapshot holds no value for the identifier.
    QVariant valueForIdentifier(const QString &identifier) const;
    /// Identifier -> value for the exposure's identifiers (missing values left out); with stringify, each
    /// value in its plain text form: strings as they are, numbers as decimal text, booleans "1" or "0".
    QVariantMap dictionaryForExposure(KesOptionsExposure exposure, bool stringify) const;

private:
    KesOptionsSnapshot(QStringList publicIdentifiers, std::optional<QStringList> allIdentifiers,
                       QVariantMap values, KesOptionsExposure exposure);

    QStringList m_publicIdentifiers;
    std::optional<QStringList> m_allIdentifiers;
    QVariantMap m_values;
    KesOptionsExposure m_exposure;
};

/// A fresh snapshot of the host with the exposure, as a dictionary (dictionaryForExposure with the same
/// exposure); for native code that needs a host's option values.
QVariantMap KesOptionsDictionaryForHost(const KesRuntimeHostPtr &host, KesOptionsExposure exposure,
                                        bool stringify);
