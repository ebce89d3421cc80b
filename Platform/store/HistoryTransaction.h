#pragma once

// What a store's persistent history holds: one transaction per save (who saved, when, from which
// connection and context) with one change per row it inserted, updated or deleted.

#include "Platform/store/HistoryToken.h"
#include "Platform/store/ManagedObjectID.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

enum class HistoryChangeType { Insert = 0, Update = 1, Delete = 2 };

struct HistoryChange {
    HistoryChangeType type = HistoryChangeType::Insert;
    ManagedObjectID objectID;
    /// The row's identity across stores (what a mirror matches rows by).
    QString globalIdentifier;
    /// For updates: the properties the save changed.
    QStringList updatedProperties;
};

struct HistoryTransaction {
    /// Reading after this token starts with the next transaction.
    HistoryToken token;
    QDateTime timestamp;
    /// The saving context's transaction author; null when it had none.
    QString author;
    QString contextName;
    /// The store connection (one per open store object) and the context of that connection that saved.
    QString connectionIdentifier;
    quint64 contextIdentifier = 0;
    QList<HistoryChange> changes;
};

} // namespace platform
