#pragma once

// The console table's rows: the logger's entries, formatted when a row is shown. The model keeps its own
// row count and follows the logger's change notifications one row at a time, so the view is told of each
// change as the logger makes it.

#include "XVKit/XVLogger.h"

#include <QAbstractTableModel>

#include <memory>

class XVConsoleModel : public QAbstractTableModel {
public:
    explicit XVConsoleModel(QObject *parent = nullptr);

    void setLogger(std::weak_ptr<XVLogger> logger);
    /// The entry at the row (empty outside the rows).
    QVariantMap entryAtRow(int row) const;

    void rowAppended();
    void rowRemoved(int row);
    /// The logger was cleared or replaced: every row is read again.
    void reload();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::weak_ptr<XVLogger> m_logger;
    int m_rows = 0;
};
