/*
 * Serves payload strings as grid rows and makes their icons when a view first asks for the
 * decoration. data goes through iconForPayload, which fills the cache; when the notifier later
 * reports an icon, iconUpdated finds its payload there and has the row redrawn. Colour is applied
 * while drawing, so changing it leaves the cached icons valid.
 */
#include "Kes/iconpicker/KesIconPickerGridModel.h"

#include "Kes/popup/KesIconNotifier.h"

#include <QIcon>
#include <QPixmap>
#include <QTextDocument>

KesIconPickerGridModel::KesIconPickerGridModel(QObject *parent) : QAbstractListModel(parent)
{
    // Naming this as the context ends the connection when the model is destroyed.
    connect(&KesIconNotifier::instance(), &KesIconNotifier::iconUpdated, this,
            [this](const std::shared_ptr<KesIcon> &icon) { iconUpdated(icon); });
}

void KesIconPickerGridModel::setPayloads(const QStringList &payloads)
{
    // The icon cache survives the reset, so a payload that returns reuses its icon.
    beginResetModel();
    m_payloads = payloads;
    endResetModel();
}

void KesIconPickerGridModel::appendPayloads(const QStringList &payloads)
{
    // An empty insertion would announce a last row before the first. With 40 rows shown, 20 more
    // are announced as 40 to 59.
    if (payloads.isEmpty())
        return;
    const int first = static_cast<int>(m_payloads.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(payloads.size()) - 1);
    m_payloads += payloads;
    endInsertRows();
}

void KesIconPickerGridModel::clearIconCache()
{
    m_icons.clear();
    // The signal makes views ask for the decoration again, which refills the cache for the rows
    // they show.
    if (!m_payloads.isEmpty())
        Q_EMIT dataChanged(index(0), index(static_cast<int>(m_payloads.size()) - 1), {Qt::DecorationRole});
}

KesIcon::Ptr KesIconPickerGridModel::iconForPayload(const QString &payload)
{
    if (const KesIcon::Ptr cached = m_icons.value(payload))
        return cached;
    KesIcon::Ptr icon = KesIcon::browseIcon(QStringLiteral("iconify:") + payload);
    m_icons.insert(payload, icon);
    return icon;
}

void KesIconPickerGridModel::setIconColor(const QColor &color)
{
    m_iconColor = color;
    if (!m_payloads.isEmpty())
        Q_EMIT dataChanged(index(0), index(static_cast<int>(m_payloads.size()) - 1), {Qt::DecorationRole});
}

int KesIconPickerGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_payloads.size());
}

QVariant KesIconPickerGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_payloads.size())
        return {};
    const QString &payload = m_payloads.at(index.row());
    switch (role) {
    case Qt::DecorationRole: {
        // The handler runs while payload still refers into m_payloads, so it must not change the
        // rows before it returns.
        if (m_rowRequested)
            m_rowRequested(index.row());
        const KesIcon::Ptr icon = const_cast<KesIconPickerGridModel *>(this)->iconForPayload(payload);
        // Drawn at twice the size, so that the cell stays sharp on a scaled screen.
        QImage image = icon->imageWithHeight(2 * kIconHeight, m_iconColor, false, true);
        // No image means no decoration for now; iconUpdated prompts another request.
        if (image.isNull())
            return {};
        // 52 pixels at ratio 2 are laid out as 26 points.
        image.setDevicePixelRatio(2);
        return QIcon(QPixmap::fromImage(image));
    }
    case Qt::ToolTipRole: {
        // Catalogue text is the service's: shown as plain text even where it looks like markup.
        const QString text = m_attribution ? m_attribution(payload) : payload;
        return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
    }
    case Qt::AccessibleTextRole:
        return m_attribution ? m_attribution(payload) : payload;
    case Qt::UserRole:
        return payload;
    default:
        return {};
    }
}

void KesIconPickerGridModel::iconUpdated(const std::shared_ptr<KesIcon> &icon)
{
    // Icons that are not in the cache match nothing and are ignored. A cached icon whose payload
    // has left the rows gives row -1 and no signal.
    for (auto it = m_icons.cbegin(); it != m_icons.cend(); ++it) {
        if (it.value() != icon)
            continue;
        const int row = static_cast<int>(m_payloads.indexOf(it.key()));
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {Qt::DecorationRole});
        return;
    }
}
