#pragma once

// The rows of the icon picker's grid: one icon-set payload ("set:name") each, shown as its icon at 26
// points, its tooltip the attribution (escaped: it is catalogue text) and its accessible name the same
// text plain. Icons are made once per payload without the disk cache and redrawn when they finish
// loading. Asking for one of the last rows tells the picker it may load the next page.

#include "Kes/popup/KesIcon.h"

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>

#include <functional>

class KesIconPickerGridModel : public QAbstractListModel {
public:
    static constexpr double kIconHeight = 26;
    /// Asking for a row this close to the end asks for more.
    static constexpr int kLoadMoreDistance = 16;

    explicit KesIconPickerGridModel(QObject *parent = nullptr);

    QStringList payloads() const { return m_payloads; }
    /// Replaces every row.
    void setPayloads(const QStringList &payloads);
    /// Appends rows, leaving those shown as they are.
    void appendPayloads(const QStringList &payloads);
    /// Forgets the icons (the rows stay; they are made again when shown).
    void clearIconCache();
    /// The row's icon, made and cached on first use.
    KesIcon::Ptr iconForPayload(const QString &payload);

    /// The attribution text of a payload (plain text; the payload itself without one).
    void setAttributionProvider(std::function<QString(const QString &)> provider)
    {
        m_attribution = std::move(provider);
    }
    /// Called with the row asked for: the picker decides whether to load more.
    void setRowRequestHandler(std::function<void(int row)> handler) { m_rowRequested = std::move(handler); }
    void setIconColor(const QColor &color);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void iconUpdated(const std::shared_ptr<KesIcon> &icon);

    QStringList m_payloads;
    mutable QHash<QString, KesIcon::Ptr> m_icons;
    std::function<QString(const QString &)> m_attribution;
    std::function<void(int)> m_rowRequested;
    QColor m_iconColor = Qt::black;
};
