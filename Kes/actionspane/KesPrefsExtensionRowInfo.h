#pragma once

// One row of the extensions sheet: what its cell shows, how it sorts, and which commands it offers.
// Immutable.

#include "Kes/actionspane/KesPrefsItemInfo.h"

#include <QDateTime>
#include <QString>

#include <limits>
#include <memory>

class KesPrefsExtensionRowInfo;
using KesPrefsExtensionRowInfoPtr = std::shared_ptr<const KesPrefsExtensionRowInfo>;

class KesPrefsExtensionRowInfo {
public:
    /// The rank of a provider that is not a listed built-in.
    static constexpr quint64 kNoRank = std::numeric_limits<quint64>::max();

    KesPrefsExtensionRowInfo(KesPrefsItemInfoPtr itemInfo, const QString &providerIdentifier,
                             const QString &subtitle, const QString &sortName, const QDateTime &sortDate,
                             quint64 sortRank, bool canNewInstance, bool canViewSource, bool isSigned,
                             bool updateAvailable, bool hasWebPage)
        : m_itemInfo(std::move(itemInfo)), m_providerIdentifier(providerIdentifier), m_subtitle(subtitle),
          m_sortName(sortName), m_sortDate(sortDate), m_sortRank(sortRank), m_canNewInstance(canNewInstance),
          m_canViewSource(canViewSource), m_signed(isSigned), m_updateAvailable(updateAvailable),
          m_hasWebPage(hasWebPage)
    {}

    const KesPrefsItemInfoPtr &itemInfo() const { return m_itemInfo; }
    const QString &providerIdentifier() const { return m_providerIdentifier; }
    const QString &subtitle() const { return m_subtitle; }
    const QString &sortName() const { return m_sortName; }
    /// The installation or update date; invalid (the distant past) when there is none.
    const QDateTime &sortDate() const { return m_sortDate; }
    quint64 sortRank() const { return m_sortRank; }
    bool canNewInstance() const { return m_canNewInstance; }
    bool canViewSource() const { return m_canViewSource; }
    bool isSigned() const { return m_signed; }
    bool updateAvailable() const { return m_updateAvailable; }
    bool hasWebPage() const { return m_hasWebPage; }

private:
    KesPrefsItemInfoPtr m_itemInfo;
    QString m_providerIdentifier;
    QString m_subtitle;
    QString m_sortName;
    QDateTime m_sortDate;
    quint64 m_sortRank;
    bool m_canNewInstance;
    bool m_canViewSource;
    bool m_signed;
    bool m_updateAvailable;
    bool m_hasWebPage;
};
