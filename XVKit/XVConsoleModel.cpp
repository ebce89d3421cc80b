#include "XVKit/XVConsoleModel.h"

#include "XVKit/XVConsoleController.h"

XVConsoleModel::XVConsoleModel(QObject *parent) : QAbstractTableModel(parent) {}

void XVConsoleModel::setLogger(std::weak_ptr<XVLogger> logger)
{
    m_logger = std::move(logger);
    reload();
}

QVariantMap XVConsoleModel::entryAtRow(int row) const
{
    const std::shared_ptr<XVLogger> logger = m_logger.lock();
    if (!logger || row < 0 || row >= m_rows)
        return {};
    return logger->entryAtIndex(quint64(row));
}

void XVConsoleModel::rowAppended()
{
    beginInsertRows(QModelIndex(), m_rows, m_rows);
    ++m_rows;
    endInsertRows();
}

void XVConsoleModel::rowRemoved(int row)
{
    if (row < 0 || row >= m_rows)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    --m_rows;
    endRemoveRows();
}

void XVConsoleModel::reload()
{
    beginResetModel();
    const std::shared_ptr<XVLogger> logger = m_logger.lock();
    m_rows = logger ? int(logger->entryCount()) : 0;
    endResetModel();
}

int XVConsoleModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int XVConsoleModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant XVConsoleModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return XVConsoleController::formatEntry(entryAtRow(index.row())).string();
    if (role == XVConsoleController::StyledTextRole)
        return QVariant::fromValue(XVConsoleController::formatEntry(entryAtRow(index.row())));
    return {};
}
