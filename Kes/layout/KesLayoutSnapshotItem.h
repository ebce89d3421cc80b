#pragma once

// One row of a layout snapshot as the settings list shows it: the row's stored fields beside the values
// resolved for display, so that the user interface never touches the store. Immutable.

#include <QList>
#include <QString>

#include <memory>

class KesIcon;
class KesLayoutSnapshotItem;
using KesLayoutSnapshotItemPtr = std::shared_ptr<const KesLayoutSnapshotItem>;

class KesLayoutSnapshotItem {
public:
    KesLayoutSnapshotItem(QString identifier, qint32 kind, QString providerIdentifier,
                          QString providerContentDigest, QString optionDigest, QString rawName,
                          QString rawIcon, QString colorKey, QString displayName,
                          std::shared_ptr<const KesIcon> displayIcon, qint32 presentationMode,
                          qint32 separatorStyle, qint32 insertionPoint, bool presentationCommandsEnabled,
                          bool templateAvailable, bool enabled, QList<KesLayoutSnapshotItemPtr> children);

    const QString &identifier() const { return m_identifier; }
    /// KesLayoutItemKind.
    qint32 kind() const { return m_kind; }
    /// Actions only.
    const QString &providerIdentifier() const { return m_providerIdentifier; }
    const QString &providerContentDigest() const { return m_providerContentDigest; }
    const QString &optionDigest() const { return m_optionDigest; }
    /// The stored name and icon overrides.
    const QString &rawName() const { return m_rawName; }
    const QString &rawIcon() const { return m_rawIcon; }
    /// The effective colour key; null while colour features are off or none is valid.
    const QString &colorKey() const { return m_colorKey; }
    const QString &displayName() const { return m_displayName; }
    const std::shared_ptr<const KesIcon> &displayIcon() const { return m_displayIcon; }
    /// KesPresentationMode, as it takes effect.
    qint32 presentationMode() const { return m_presentationMode; }
    /// KesSeparatorStyle; 0 for other kinds.
    qint32 separatorStyle() const { return m_separatorStyle; }
    /// KesInsertionPoint; non-zero only on the separator that holds the insertion point.
    qint32 insertionPoint() const { return m_insertionPoint; }
    bool arePresentationCommandsEnabled() const { return m_presentationCommandsEnabled; }
    /// False for an action whose provider is not installed.
    bool isTemplateAvailable() const { return m_templateAvailable; }
    bool isEnabled() const { return m_enabled; }
    /// Live children in layout order (folders only).
    const QList<KesLayoutSnapshotItemPtr> &children() const { return m_children; }

private:
    QString m_identifier;
    qint32 m_kind;
    QString m_providerIdentifier;
    QString m_providerContentDigest;
    QString m_optionDigest;
    QString m_rawName;
    QString m_rawIcon;
    QString m_colorKey;
    QString m_displayName;
    std::shared_ptr<const KesIcon> m_displayIcon;
    qint32 m_presentationMode;
    qint32 m_separatorStyle;
    qint32 m_insertionPoint;
    bool m_presentationCommandsEnabled;
    bool m_templateAvailable;
    bool m_enabled;
    QList<KesLayoutSnapshotItemPtr> m_children;
};
