#pragma once

// Rules for rows that are only ever added (option values, stored packages): the newest record
// identifier (a ULID, whose text order is its time order) wins, and a sweep with a cut-off keeps, per
// key, the row that was current at the cut-off and everything after it.

#include "XVKit/XVStringUtils.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

/// The rows to delete: per key (rows without a key or record identifier never join a group), every row
/// older than the anchor, the newest row whose ULID time is not after the cut-off. Groups of one row and
/// groups without an anchor keep everything.
template <typename Row>
QList<Row> KesSupersededRowsBefore(const QList<Row> &rows, const std::function<QString(const Row &)> &key,
                                   const std::function<QString(const Row &)> &recordIdentifier,
                                   const QDateTime &cutoff)
{
    QList<QString> order;
    QHash<QString, QList<Row>> groups;
    for (const Row &row : rows) {
        const QString k = key(row);
        const QString id = recordIdentifier(row);
        if (k.isEmpty() || id.isEmpty())
            continue;
        if (!groups.contains(k))
            order.append(k);
        groups[k].append(row);
    }
    QList<Row> superseded;
    for (const QString &k : order) {
        const QList<Row> &group = groups[k];
        if (group.size() < 2)
            continue;
        QString anchor;
        for (const Row &row : group) {
            const QString id = recordIdentifier(row);
            const std::optional<QDateTime> date = XVULIDDate(id);
            if (date && *date <= cutoff && id > anchor)
                anchor = id;
        }
        if (anchor.isEmpty())
            continue;
        for (const Row &row : group) {
            if (recordIdentifier(row) < anchor)
                superseded.append(row);
        }
    }
    return superseded;
}

/// The row with the greatest record identifier (the first of equals); null when none has one.
template <typename RowPtr> RowPtr KesNewestRowByRecordIdentifier(const QList<RowPtr> &rows)
{
    RowPtr newest;
    for (const RowPtr &row : rows) {
        if (!row || row->recordIdentifier().isEmpty())
            continue;
        if (!newest || row->recordIdentifier() > newest->recordIdentifier())
            newest = row;
    }
    return newest;
}
