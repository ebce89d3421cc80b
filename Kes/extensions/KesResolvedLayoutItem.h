#pragma once

// One row of the user's layout joined with what showing or running it needs: its display name and icon,
// the user's overrides, its effective colour and presentation mode. The actions coordinator makes them
// fresh for each request (a menu build, a settings sheet); nothing caches them. The subclasses are the
// action (with its provider and option values), the folder (with its resolved children) and the
// separator. Immutable; made on the main thread, readable anywhere.

#include <QString>

#include <memory>

class KesIcon;
class KesResolvedLayoutItem;
using KesResolvedLayoutItemPtr = std::shared_ptr<KesResolvedLayoutItem>;

class KesResolvedLayoutItem : public std::enable_shared_from_this<KesResolvedLayoutItem> {
public:
    /// The layout row kinds (KesLayoutItemKind).
    static constexpr qint32 kActionKind = 1;
    static constexpr qint32 kFolderKind = 2;
    static constexpr qint32 kSeparatorKind = 3;

    KesResolvedLayoutItem(const QString &layoutItemIdentifier, qint32 kind, const QString &displayName,
                          std::shared_ptr<const KesIcon> displayIcon, const QString &nameOverride,
                          const QString &iconSpecifierOverride, const QString &colorKey,
                          qint32 presentationMode, bool presentationCommandsEnabled);
    virtual ~KesResolvedLayoutItem();
    KesResolvedLayoutItem(const KesResolvedLayoutItem &) = delete;
    KesResolvedLayoutItem &operator=(const KesResolvedLayoutItem &) = delete;

    const QString &layoutItemIdentifier() const { return m_layoutItemIdentifier; }
    qint32 kind() const { return m_kind; }
    const QString &displayName() const { return m_displayName; }
    /// Null when none.
    const std::shared_ptr<const KesIcon> &displayIcon() const { return m_displayIcon; }
    /// The row's own stored name; null when none.
    const QString &nameOverride() const { return m_nameOverride; }
    /// The row's own icon specifier; null when none.
    const QString &iconSpecifierOverride() const { return m_iconSpecifierOverride; }
    /// The effective palette key; null when none.
    const QString &colorKey() const { return m_colorKey; }
    /// KesPresentationMode as it takes effect: 1 icon, 2 text, 3 icon and text.
    qint32 presentationMode() const { return m_presentationMode; }
    /// Whether the user's name, icon and presentation choices apply (actions and folders).
    bool arePresentationCommandsEnabled() const { return m_presentationCommandsEnabled; }

private:
    QString m_layoutItemIdentifier;
    qint32 m_kind;
    QString m_displayName;
    std::shared_ptr<const KesIcon> m_displayIcon;
    QString m_nameOverride;
    QString m_iconSpecifierOverride;
    QString m_colorKey;
    qint32 m_presentationMode;
    bool m_presentationCommandsEnabled;
};
