#pragma once

// The row model of one layout item (folder, action or separator), or of a provider the extensions list
// shows, in every settings list and sheet: what the snapshot says of the item joined with what its
// provider says of itself, and the flags that decide which commands the row offers. Mutable, so one
// object stands for the same layout item across snapshots: views and sheets that hold it see its newest
// content. Main thread.

#include "Kes/extensions/KesProviderProvenance.h"

#include <QString>

#include <memory>

class KesActionProvider;
class KesIcon;
class KesPrefsItemInfo;
using KesPrefsItemInfoPtr = std::shared_ptr<KesPrefsItemInfo>;

class KesPrefsItemInfo {
public:
    /// Null icons become the empty icon, a null provenance the empty record. Separator style, insertion
    /// point and viewable source start at 0 and false.
    KesPrefsItemInfo(const QString &layoutItemIdentifier, qint32 kind, const QString &providerIdentifier,
                     const QString &providerName, const QString &displayName, const QString &nameOverride,
                     std::shared_ptr<const KesIcon> providerIcon, std::shared_ptr<const KesIcon> displayIcon,
                     const QString &iconSpecifierOverride, const QString &colorKey,
                     const KesProviderProvenance *providerProvenance, qint32 presentationMode,
                     bool presentationCommandsEnabled, bool duplicationCommandsEnabled,
                     bool actionSettingsEnabled, bool enabled, bool deletable, bool draggable);

    /// A row for a provider tied to no layout item, as the extensions list shows it.
    static KesPrefsItemInfoPtr itemInfoForProvider(const std::shared_ptr<const KesActionProvider> &provider);

    /// Takes over every property of the other row; this object's identity is what views keep.
    void updateWithItemInfo(const KesPrefsItemInfo &other);

    const QString &layoutItemIdentifier() const { return m_layoutItemIdentifier; }
    void setLayoutItemIdentifier(const QString &identifier) { m_layoutItemIdentifier = identifier; }
    /// KesLayoutItemKind.
    qint32 kind() const { return m_kind; }
    void setKind(qint32 kind) { m_kind = kind; }
    const QString &providerIdentifier() const { return m_providerIdentifier; }
    void setProviderIdentifier(const QString &identifier) { m_providerIdentifier = identifier; }
    /// "" when the provider is unknown.
    const QString &providerName() const { return m_providerName; }
    void setProviderName(const QString &name) { m_providerName = name; }
    const QString &displayName() const { return m_displayName; }
    void setDisplayName(const QString &name);
    /// The name the user gave the item; null when none.
    const QString &nameOverride() const { return m_nameOverride; }
    void setNameOverride(const QString &name) { m_nameOverride = name; }
    /// Never null.
    const std::shared_ptr<const KesIcon> &providerIcon() const { return m_providerIcon; }
    void setProviderIcon(std::shared_ptr<const KesIcon> icon);
    /// Never null.
    const std::shared_ptr<const KesIcon> &displayIcon() const { return m_displayIcon; }
    void setDisplayIcon(std::shared_ptr<const KesIcon> icon);
    const QString &iconSpecifierOverride() const { return m_iconSpecifierOverride; }
    void setIconSpecifierOverride(const QString &specifier) { m_iconSpecifierOverride = specifier; }
    const QString &colorKey() const { return m_colorKey; }
    void setColorKey(const QString &key) { m_colorKey = key; }
    const KesProviderProvenance &providerProvenance() const { return m_providerProvenance; }
    void setProviderProvenance(const KesProviderProvenance &provenance) { m_providerProvenance = provenance; }
    /// KesPresentationMode.
    qint32 presentationMode() const { return m_presentationMode; }
    void setPresentationMode(qint32 mode) { m_presentationMode = mode; }
    /// KesSeparatorStyle.
    qint32 separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(qint32 style) { m_separatorStyle = style; }
    /// KesInsertionPoint.
    qint32 insertionPoint() const { return m_insertionPoint; }
    void setInsertionPoint(qint32 point) { m_insertionPoint = point; }
    bool presentationCommandsEnabled() const { return m_presentationCommandsEnabled; }
    void setPresentationCommandsEnabled(bool enabled) { m_presentationCommandsEnabled = enabled; }
    bool duplicationCommandsEnabled() const { return m_duplicationCommandsEnabled; }
    void setDuplicationCommandsEnabled(bool enabled) { m_duplicationCommandsEnabled = enabled; }
    bool actionSettingsEnabled() const { return m_actionSettingsEnabled; }
    void setActionSettingsEnabled(bool enabled) { m_actionSettingsEnabled = enabled; }
    /// The provider is an installed extension whose source can be shown.
    bool providerHasViewableSource() const { return m_providerHasViewableSource; }
    void setProviderHasViewableSource(bool viewable) { m_providerHasViewableSource = viewable; }
    /// The display name lower-cased, for the filter.
    const QString &localizedLowercaseName() const { return m_localizedLowercaseName; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isDeletable() const { return m_deletable; }
    void setDeletable(bool deletable) { m_deletable = deletable; }
    bool isDraggable() const { return m_draggable; }
    void setDraggable(bool draggable) { m_draggable = draggable; }

private:
    QString m_layoutItemIdentifier;
    qint32 m_kind;
    QString m_providerIdentifier;
    QString m_providerName;
    QString m_displayName;
    QString m_nameOverride;
    std::shared_ptr<const KesIcon> m_providerIcon;
    std::shared_ptr<const KesIcon> m_displayIcon;
    QString m_iconSpecifierOverride;
    QString m_colorKey;
    KesProviderProvenance m_providerProvenance;
    qint32 m_presentationMode;
    qint32 m_separatorStyle = 0;
    qint32 m_insertionPoint = 0;
    bool m_presentationCommandsEnabled;
    bool m_duplicationCommandsEnabled;
    bool m_actionSettingsEnabled;
    bool m_providerHasViewableSource = false;
    QString m_localizedLowercaseName;
    bool m_enabled;
    bool m_deletable;
    bool m_draggable;
};
