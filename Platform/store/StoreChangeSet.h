#pragma once

// Everything one context save writes, handed to the store whole so that it becomes one SQL
// transaction: the new rows (to-one values may name other new rows by temporary identity), the changed
// properties of stored rows, the deleted rows, and who saves.

#include "Platform/store/HistoryToken.h"
#include "Platform/store/ManagedObjectID.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>

namespace platform {

class EntityDescription;

struct StoreChangeSet {
    struct Insert {
        const EntityDescription *entity = nullptr;
        ManagedObjectID temporaryID;
        QString globalIdentifier;
        QList<QVariant> values;
    };
    struct Update {
        const EntityDescription *entity = nullptr;
        qint64 rowId = 0;
        QString globalIdentifier;
        /// The property indexes to write; the other entries of `values` are ignored.
        QList<int> changedIndexes;
        QList<QVariant> values;
    };
    struct Delete {
        const EntityDescription *entity = nullptr;
        qint64 rowId = 0;
        QString globalIdentifier;
    };

    QString author;
    QString contextName;
    quint64 contextIdentifier = 0;
    QList<Insert> inserts;
    QList<Update> updates;
    QList<Delete> deletes;

    bool isEmpty() const { return inserts.isEmpty() && updates.isEmpty() && deletes.isEmpty(); }
};

struct StoreSaveResult {
    /// The row number each inserted object got, by its temporary number.
    QHash<quint64, qint64> rowIdsByTemporaryNumber;
    /// Updated rows that were gone when the save ran (another connection deleted them): nothing was
    /// written for them.
    QSet<ManagedObjectID> vanishedObjects;
    /// The save's transaction in the history, when the history is kept.
    std::optional<HistoryToken> historyToken;
};

} // namespace platform
