/*
 * Builds the edit objects that describe one layout change each. The factories go through make,
 * which sets the kind, item, parent and index and leaves the rest empty, 0 or false; each factory
 * then fills in the fields its kind needs. Values are stored as passed, and KesLayoutEditor checks
 * them when the edit is applied. debugDescription turns the fields into one line of text.
 */
#include "Kes/layout/KesLayoutEdit.h"

#include <iterator>

namespace {

// The position in the table has to equal the number of the enumerator, so a new kind needs its
// name at the same place: 3 gives "createAction".
QString kindName(qint64 kind)
{
    static const char *const names[] = {"move",
                                        "delete",
                                        "restore",
                                        "createAction",
                                        "duplicate",
                                        "createFolder",
                                        "createSeparator",
                                        "setName",
                                        "setIcon",
                                        "setColor",
                                        "setPresentationMode",
                                        "setEnabled",
                                        "setSeparatorStyle",
                                        "setInsertionPoint"};
    // Numbers outside the table still get a readable name: 14 gives "kind14" and -1 gives
    // "kind-1".
    if (kind >= 0 && kind < qint64(std::size(names)))
        return QString::fromLatin1(names[kind]);
    return QStringLiteral("kind%1").arg(kind);
}

} // namespace

// The kind is a plain integer here, so an edit can hold a number that KesLayoutEditKind does not
// define.
KesLayoutEdit::KesLayoutEdit(qint64 kind, QString itemIdentifier, QString parentItemIdentifier,
                             quint64 childIndex, QString providerIdentifier, QString name, QString icon,
                             qint32 presentationMode, bool enabled, bool generatedName)
    : m_kind(kind), m_itemIdentifier(std::move(itemIdentifier)),
      m_parentItemIdentifier(std::move(parentItemIdentifier)), m_childIndex(childIndex),
      m_providerIdentifier(std::move(providerIdentifier)), m_name(std::move(name)), m_icon(std::move(icon)),
      m_presentationMode(presentationMode), m_enabled(enabled), m_generatedName(generatedName)
{}

// Callers that leave out the place get a null parent and index 0, which reads as the first place
// at the root level. Only kinds that use a place may give these two fields a meaning.
KesLayoutEditPtr KesLayoutEdit::make(KesLayoutEditKind kind, const QString &itemIdentifier,
                                     const QString &parent, quint64 index)
{
    return std::make_shared<KesLayoutEdit>(static_cast<qint64>(kind), itemIdentifier, parent, index,
                                           QString(), QString(), QString(), 0, false, false);
}

// The index counts the siblings without the moved item: in A, B, C, moving A to index 2 gives B,
// C, A.
KesLayoutEditPtr KesLayoutEdit::moveItemWithIdentifier(const QString &itemIdentifier, const QString &parent,
                                                       quint64 index)
{
    return make(KesLayoutEditKind::Move, itemIdentifier, parent, index);
}

// Names the top row only; the subtree is collected when the edit is applied.
KesLayoutEditPtr KesLayoutEdit::deleteItemWithIdentifier(const QString &itemIdentifier)
{
    return make(KesLayoutEditKind::Delete, itemIdentifier);
}

// Leaves m_restoresPlacement false, so the row comes back under the parent it still has and with
// its old sort key. With an empty list only the item itself is restored.
KesLayoutEditPtr KesLayoutEdit::restoreItemWithIdentifier(const QString &itemIdentifier,
                                                          const QStringList &identifiers)
{
    KesLayoutEditPtr edit = make(KesLayoutEditKind::Restore, itemIdentifier);
    edit->m_itemIdentifiers = identifiers;
    return edit;
}

KesLayoutEditPtr KesLayoutEdit::restoreItemWithIdentifier(const QString &itemIdentifier,
                                                          const QStringList &identifiers,
                                                          const QString &parent, quint64 index)
{
    KesLayoutEditPtr edit = make(KesLayoutEditKind::Restore, itemIdentifier, parent, index);
    edit->m_itemIdentifiers = identifiers;
    // The flag is needed because a null parent with index 0 is a real place, the first one at the
    // root level, and cannot double as "no place given".
    edit->m_restoresPlacement = true;
    return edit;
}

// m_generatedName stays false, so applying the edit writes no name on the new row.
KesLayoutEditPtr KesLayoutEdit::createActionWithProviderIdentifier(const QString &providerIdentifier,
                                                                   const QString &parent, quint64 index)
{
    KesLayoutEditPtr edit = make(KesLayoutEditKind::CreateAction, QString(), parent, index);
    edit->m_providerIdentifier = providerIdentifier;
    edit->m_enabled = true;
    edit->m_canonical = true;
    return edit;
}

// m_canonical stays false, which is what separates this further action from the one made by
// createActionWithProviderIdentifier.
KesLayoutEditPtr KesLayoutEdit::createActionInstanceWithProviderIdentifier(const QString &providerIdentifier,
                                                                           const QString &parent,
                                                                           quint64 index)
{
    KesLayoutEditPtr edit = make(KesLayoutEditKind::CreateAction, QString(), parent, index);
    edit->m_providerIdentifier = providerIdentifier;
    edit->m_enabled = true;
    edit->m_generatedName = true;
    return edit;
}

// The item identifier is that of the source row; the copy gets its own when the edit is applied,
// and takes its enabled state from the source.
KesLayoutEditPtr KesLayoutEdit::duplicateActionWithIdentifier(const QString &itemIdentifier,
                                                              const QString &parent, quint64 index)
{
    KesLayoutEditPtr edit = make(KesLayoutEditKind::DuplicateAction, itemIdentifier, parent, index);
    edit->m_enabled = true;
    edit->m_generatedName = true;
    return edit;
}

// The name is kept untrimmed here; applying the edit trims it and refuses a blank one.
KesLayoutEditPtr KesLayoutEdit::createFolderWithName(const QString &name, const QString &parent,
                                                     quint64 index)
{
    KesLayoutEditPtr edit = make(KesLayoutEditKind::CreateFolder, QString(), parent, index);
    edit->m_name = name;
    edit->m_enabled = true;
    return edit;
}

KesLayoutEditPtr KesLayoutEdit::createSeparatorWithStyle(qint32 separatorStyle, const QString &parent,
                                                         quint64 index)
{
    KesLayoutEditPtr edit = make(KesLayoutEditKind::CreateSeparator, QString(), parent, index);
    edit->m_separatorStyle = separatorStyle;
    return edit;
}

KesLayoutEditPtr KesLayoutEdit::createSeparatorInParent(const QString &parent, quint64 index)
{
    return createSeparatorWithStyle(0, parent, index);
}

// The new value comes first and the item second, as in the other field factories; both are strings
// here, so swapped arguments still compile. On an action, an empty name clears the stored one.
KesLayoutEditPtr KesLayoutEdit::setName(const QString &name, const QString &itemIdentifier)
{
    KesLayoutEditPtr edit = make(KesLayoutEditKind::SetName, itemIdentifier);
    edit->m_name = name;
    return edit;
}

KesLayoutEditPtr KesLayoutEdit::setIcon(const QString &icon, const QString &itemIdentifier)
{
    KesLayoutEditPtr edit = make(KesLayoutEditKind::SetIcon, itemIdentifier);
    edit->m_icon = icon;
    return edit;
}

// A null colour clears the stored one, which is how the undo of a first colour works.
KesLayoutEditPtr KesLayoutEdit::setColor(const QString &color, const QString &itemIdentifier)
{
    KesLayoutEditPtr edit = make(KesLayoutEditKind::SetColor, itemIdentifier);
    edit->m_color = color;
    return edit;
}

// Applying the edit accepts modes 0 to 3.
KesLayoutEditPtr KesLayoutEdit::setPresentationMode(qint32 presentationMode, const QString &itemIdentifier)
{
    KesLayoutEditPtr edit = make(KesLayoutEditKind::SetPresentationMode, itemIdentifier);
    edit->m_presentationMode = presentationMode;
    return edit;
}

KesLayoutEditPtr KesLayoutEdit::setEnabled(bool enabled, const QString &itemIdentifier)
{
    KesLayoutEditPtr edit = make(KesLayoutEditKind::SetEnabled, itemIdentifier);
    edit->m_enabled = enabled;
    return edit;
}

// Applying the edit accepts styles 0 and 1, and only on a separator.
KesLayoutEditPtr KesLayoutEdit::setSeparatorStyle(qint32 separatorStyle, const QString &itemIdentifier)
{
    KesLayoutEditPtr edit = make(KesLayoutEditKind::SetSeparatorStyle, itemIdentifier);
    edit->m_separatorStyle = separatorStyle;
    return edit;
}

// Applying the edit accepts 0 to 2, where 0 means that the separator holds no insertion point, and
// takes the point away from the other separators.
KesLayoutEditPtr KesLayoutEdit::setInsertionPoint(qint32 insertionPoint, const QString &itemIdentifier)
{
    KesLayoutEditPtr edit = make(KesLayoutEditKind::SetInsertionPoint, itemIdentifier);
    edit->m_insertionPoint = insertionPoint;
    return edit;
}

// A plain delete of item A reads: delete item="A" index=0 mode=0 style=0 point=0 enabled=0
// generated=0 canonical=0.
QString KesLayoutEdit::debugDescription() const
{
    QStringList parts{kindName(m_kind)};
    const auto add = [&parts](const char *field, const QString &value) {
        // Tests for null and not for empty, so a name that was set to the empty string shows as
        // name="" while one never set is left out.
        if (!value.isNull())
            parts.append(QStringLiteral("%1=\"%2\"").arg(QLatin1String(field), value));
    };
    add("item", m_itemIdentifier);
    if (!m_itemIdentifiers.isEmpty())
        parts.append(QStringLiteral("items=[%1]").arg(m_itemIdentifiers.join(QLatin1Char(','))));
    add("parent", m_parentItemIdentifier);
    // kEndIndex is the largest quint64 and would otherwise print as a twenty-digit number.
    parts.append(QStringLiteral("index=%1")
                     .arg(m_childIndex == kEndIndex ? QStringLiteral("end") : QString::number(m_childIndex)));
    add("provider", m_providerIdentifier);
    add("name", m_name);
    add("icon", m_icon);
    add("color", m_color);
    parts.append(QStringLiteral("mode=%1 style=%2 point=%3 enabled=%4 generated=%5 canonical=%6")
                     .arg(m_presentationMode)
                     .arg(m_separatorStyle)
                     .arg(m_insertionPoint)
                     .arg(m_enabled)
                     .arg(m_generatedName)
                     .arg(m_canonical));
    if (m_restoresPlacement)
        parts.append(QStringLiteral("placed"));
    return parts.join(QLatin1Char(' '));
}
