#pragma once

// One on-screen window as the window list describes it: number, owning process, bounds (top-left-origin
// global coordinates, the frame included) and layer. A plain value; two entries are equal when all four
// are, so a moved or resized window is another entry.

#include "Platform/workspace/Workspace.h"

#include <QHash>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class KesWindowInfo {
public:
    KesWindowInfo() = default;
    /// Four objects: a window number, a process id, bounds in dictionary form ("X", "Y", "Width",
    /// "Height") and a layer.
    KesWindowInfo(const QVariant &number, const QVariant &pid, const QVariant &bounds, const QVariant &layer);
    explicit KesWindowInfo(const platform::WindowListEntry &entry);

    /// A rectangle in the dictionary form the window list gives.
    static QVariantMap dictionaryForRect(const QRectF &rect);

    const QVariant &windowNumber() const { return m_windowNumber; }
    const QVariant &pidObj() const { return m_pid; }
    const QVariant &boundsObj() const { return m_bounds; }
    const QVariant &layerObj() const { return m_layer; }
    qint32 pid() const;
    /// The zero rectangle when the dictionary cannot be read.
    QRectF bounds() const;
    qint32 layer() const;

    bool isEqualToWindowInfo(const KesWindowInfo &other) const;
    bool operator==(const KesWindowInfo &other) const { return isEqualToWindowInfo(other); }
    size_t hash() const;

    /// "[num N][pid P(identifier)][bounds {{x, y}, {w, h}}][layer: L]".
    QString description() const;

private:
    QVariant m_windowNumber;
    QVariant m_pid;
    QVariant m_bounds;
    QVariant m_layer;
};

/// Window number -> entry, as taken at one moment.
using KesWindowSnapshot = QHash<quint32, KesWindowInfo>;
