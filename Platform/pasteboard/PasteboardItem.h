#pragma once

// One clipboard item: its types in the order the writer gave them, each with its data. Types are type
// identifiers ("public.utf8-plain-text") or, for formats the type table does not know, the X11 target
// name itself ("application/x-foo", "x-kde-passwordManagerHint").

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

class PasteboardItem {
public:
    QStringList types() const;
    bool hasType(const QString &type) const;
    bool isEmpty() const { return m_entries.isEmpty(); }
    /// The data for the type; none when the item has no such type.
    std::optional<QByteArray> data(const QString &type) const;
    /// Sets the type's data, keeping its place when the item has it already.
    void setData(const QString &type, const QByteArray &data);
    /// Sets the string as UTF-8.
    void setString(const QString &type, const QString &string);

    bool operator==(const PasteboardItem &) const = default;

private:
    QList<QPair<QString, QByteArray>> m_entries;
};

} // namespace platform
