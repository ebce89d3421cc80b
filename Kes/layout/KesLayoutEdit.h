#pragma once

// One change of the layout tree as the settings window asks for it: a move, a delete to the trash, a
// restore from it, a new action, folder or separator, a duplicate, or a change of one field. The
// settings build edits with the factories; the coordinator validates and applies them one at a time and
// answers each with the edit that undoes it, which the undo stack later applies like any other.
//
// The factories share their names with the field setters (setName(name, item) builds an edit,
// edit.setName(name) changes one); they differ by their arguments.

#include <QString>
#include <QStringList>

#include <limits>
#include <memory>

enum class KesLayoutEditKind : qint64 {
    Move = 0,
    Delete = 1,
    Restore = 2,
    CreateAction = 3,
    DuplicateAction = 4,
    CreateFolder = 5,
    CreateSeparator = 6,
    SetName = 7,
    SetIcon = 8,
    SetColor = 9,
    SetPresentationMode = 10,
    SetEnabled = 11,
    SetSeparatorStyle = 12,
    SetInsertionPoint = 13,
};

class KesLayoutEdit;
using KesLayoutEditPtr = std::shared_ptr<KesLayoutEdit>;
using KesLayoutEditConstPtr = std::shared_ptr<const KesLayoutEdit>;

class KesLayoutEdit {
public:
    /// The child index that means "after the last child".
    static constexpr quint64 kEndIndex = std::numeric_limits<quint64>::max();

    /// The other fields start empty, 0 or false.
    KesLayoutEdit(qint64 kind, QString itemIdentifier, QString parentItemIdentifier, quint64 childIndex,
                  QString providerIdentifier, QString name, QString icon, qint32 presentationMode,
                  bool enabled, bool generatedName);

    static KesLayoutEditPtr moveItemWithIdentifier(const QString &itemIdentifier, const QString &parent,
                                                   quint64 index);
    static KesLayoutEditPtr deleteItemWithIdentifier(const QString &itemIdentifier);
    /// The item and the identifiers of its subtree to bring back.
    static KesLayoutEditPtr restoreItemWithIdentifier(const QString &itemIdentifier,
                                                      const QStringList &identifiers);
    /// The same, putting the item back at the parent and index it had when it was deleted (undo).
    static KesLayoutEditPtr restoreItemWithIdentifier(const QString &itemIdentifier,
                                                      const QStringList &identifiers, const QString &parent,
                                                      quint64 index);
    /// The canonical action of a provider.
    static KesLayoutEditPtr createActionWithProviderIdentifier(const QString &providerIdentifier,
                                                               const QString &parent, quint64 index);
    /// A further action of a provider, with a generated distinct name.
    static KesLayoutEditPtr createActionInstanceWithProviderIdentifier(const QString &providerIdentifier,
                                                                       const QString &parent, quint64 index);
    static KesLayoutEditPtr duplicateActionWithIdentifier(const QString &itemIdentifier,
                                                          const QString &parent, quint64 index);
    static KesLayoutEditPtr createFolderWithName(const QString &name, const QString &parent, quint64 index);
    static KesLayoutEditPtr createSeparatorWithStyle(qint32 separatorStyle, const QString &parent,
                                                     quint64 index);
    /// A section-break separator.
    static KesLayoutEditPtr createSeparatorInParent(const QString &parent, quint64 index);
    static KesLayoutEditPtr setName(const QString &name, const QString &itemIdentifier);
    static KesLayoutEditPtr setIcon(const QString &icon, const QString &itemIdentifier);
    static KesLayoutEditPtr setColor(const QString &color, const QString &itemIdentifier);
    static KesLayoutEditPtr setPresentationMode(qint32 presentationMode, const QString &itemIdentifier);
    static KesLayoutEditPtr setEnabled(bool enabled, const QString &itemIdentifier);
    static KesLayoutEditPtr setSeparatorStyle(qint32 separatorStyle, const QString &itemIdentifier);
    static KesLayoutEditPtr setInsertionPoint(qint32 insertionPoint, const QString &itemIdentifier);

    /// KesLayoutEditKind; any other value is an edit that changes nothing.
    qint64 kind() const { return m_kind; }
    void setKind(qint64 kind) { m_kind = kind; }
    const QString &itemIdentifier() const { return m_itemIdentifier; }
    void setItemIdentifier(const QString &identifier) { m_itemIdentifier = identifier; }
    /// Restore only: the subtree to bring back.
    const QStringList &itemIdentifiers() const { return m_itemIdentifiers; }
    void setItemIdentifiers(const QStringList &identifiers) { m_itemIdentifiers = identifiers; }
    /// Null: the root level.
    const QString &parentItemIdentifier() const { return m_parentItemIdentifier; }
    void setParentItemIdentifier(const QString &identifier) { m_parentItemIdentifier = identifier; }
    /// Among the parent's children without the item itself; past the end means last.
    quint64 childIndex() const { return m_childIndex; }
    void setChildIndex(quint64 index) { m_childIndex = index; }
    const QString &providerIdentifier() const { return m_providerIdentifier; }
    void setProviderIdentifier(const QString &identifier) { m_providerIdentifier = identifier; }
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    const QString &icon() const { return m_icon; }
    void setIcon(const QString &icon) { m_icon = icon; }
    const QString &color() const { return m_color; }
    void setColor(const QString &color) { m_color = color; }
    /// KesPresentationMode.
    qint32 presentationMode() const { return m_presentationMode; }
    void setPresentationMode(qint32 mode) { m_presentationMode = mode; }
    /// KesSeparatorStyle.
    qint32 separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(qint32 style) { m_separatorStyle = style; }
    /// KesInsertionPoint.
    qint32 insertionPoint() const { return m_insertionPoint; }
    void setInsertionPoint(qint32 point) { m_insertionPoint = point; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    /// The new item gets a generated distinct name.
    bool generatedName() const { return m_generatedName; }
    void setGeneratedName(bool generated) { m_generatedName = generated; }
    /// The new action becomes its provider's canonical one.
    bool canonical() const { return m_canonical; }
    void setCanonical(bool canonical) { m_canonical = canonical; }
    /// Restore only: the parent and index fields say where the item goes back to.
    bool restoresPlacement() const { return m_restoresPlacement; }
    void setRestoresPlacement(bool restores) { m_restoresPlacement = restores; }

    /// "move item=… parent=… index=…": the fields that are set, for logs and test messages.
    QString debugDescription() const;

private:
    static KesLayoutEditPtr make(KesLayoutEditKind kind, const QString &itemIdentifier,
                                 const QString &parent = QString(), quint64 index = 0);

    qint64 m_kind;
    QString m_itemIdentifier;
    QStringList m_itemIdentifiers;
    QString m_parentItemIdentifier;
    quint64 m_childIndex;
    QString m_providerIdentifier;
    QString m_name;
    QString m_icon;
    QString m_color;
    qint32 m_presentationMode;
    qint32 m_separatorStyle = 0;
    qint32 m_insertionPoint = 0;
    bool m_enabled;
    bool m_generatedName;
    bool m_canonical = false;
    bool m_restoresPlacement = false;
};
