#pragma once

// One row as the store hands it to a context: its number, its identity across stores and its stored
// properties in the entity's property order (attributes in their value types, to-one relationships as
// ManagedObjectID, nil as an invalid QVariant).

#include <QList>
#include <QString>
#include <QVariant>

namespace platform {

struct StoreRow {
    qint64 rowId = 0;
    QString globalIdentifier;
    QList<QVariant> values;
};

} // namespace platform
