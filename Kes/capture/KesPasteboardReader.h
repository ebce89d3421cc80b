#pragma once

// Reads the general clipboard item by item: every item of a multi-item clipboard, strings of several
// items joined, and UTF-8 plain text made from an item's own UTF-16 text when it has no UTF-8 form.
//
// Not for several threads at once: the item count of the last synchronize() is shared with the reads
// that follow it. The pasteboard helper uses its one reader on its queue only.

#include "Platform/pasteboard/Pasteboard.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

/// What a grab captures, as a bit set.
enum KesContentKind : unsigned {
    KesContentKindPlainText = 1,
    KesContentKindRTF = 2,
    KesContentKindHTML = 4,
};

class KesPasteboardReader;
using KesPasteboardReaderPtr = std::shared_ptr<KesPasteboardReader>;

class KesPasteboardReader {
public:
    /// A reader of the installed clipboard; none (with a logged error) when the clipboard cannot be used.
    static KesPasteboardReaderPtr create(std::shared_ptr<platform::Pasteboard> pasteboard = {});

    /// Brings the item count up to date and returns it.
    unsigned synchronize();
    /// The count of the last synchronize(); 0 before the first one.
    unsigned itemCount() const { return m_itemCount; }

    /// The item's data for the type; uses the count of the last synchronize().
    std::optional<QByteArray> dataForType(const QString &type, unsigned index);
    /// Synchronizes, then the first item's data for the type, in item order.
    std::optional<QByteArray> dataForType(const QString &type);
    /// Every item's string of the type, joined with "\n"; none when no item has one.
    std::optional<QString> stringForType(const QString &type);
    /// The type's data when the item holds it as its writer's own.
    std::optional<QByteArray> copyNativeFlavor(const QString &type, unsigned index);
    /// UTF-8 plain text made from the item's own UTF-16 text.
    std::optional<QByteArray> synthesizedUTF8DataForItem(unsigned index);

    /// The string of the type when the clipboard's current types offer it.
    std::optional<QString> offeredStringForType(const QString &type);
    /// The types tried in order for one content kind; empty for anything but a single kind.
    static QStringList typeChainForContentKind(unsigned kind);
    /// What a grab captures of the kinds, with the plain text already read: for each kind asked, the
    /// first type of its chain with a non-empty value (a string for text types, else data), a type
    /// already captured ending the chain. A type whose read throws is logged and skipped.
    QVariantMap readContentKinds(unsigned kinds, const QString &plain, const QStringList &offeredTypes);

    const std::shared_ptr<platform::Pasteboard> &pasteboard() const { return m_pasteboard; }

private:
    explicit KesPasteboardReader(std::shared_ptr<platform::Pasteboard> pasteboard);

    std::shared_ptr<platform::Pasteboard> m_pasteboard;
    unsigned m_itemCount = 0;
};
