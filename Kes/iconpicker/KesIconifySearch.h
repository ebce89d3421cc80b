#pragma once

// Paged text search in the icon-set service, restricted to the sets the program offers. The service's
// catalogue ("/collections") is fetched once per process and filtered (hidden sets, the configured
// ExcludedIconSets, non-commercial licences); its allowed prefixes, icon counts and attributions are
// shared by every search. Without an applied catalogue nothing is searched: a search would otherwise
// reach sets whose licences were never checked.
//
// Main thread only: the requester's completions are moved to the main queue (asynchronously: a
// synchronous hop would hold the requester's shared queue) before they touch any state, and answers are
// matched by generation, so every new search and every cancel drops the answers still on their way.

#include "Kes/iconpicker/KesIconifyAttribution.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KesIconifySearch;
using KesIconifySearchPtr = std::shared_ptr<KesIconifySearch>;

class KesIconifySearch : public std::enable_shared_from_this<KesIconifySearch> {
public:
    /// One page: the icon names ("set:name"), none for a failed search, and whether more may follow.
    using PageCompletion = std::function<void(const std::optional<QStringList> &names, bool hasMore)>;
    using CatalogCompletion = std::function<void(bool loaded)>;

    static constexpr int kPageSize = 64;
    static constexpr qint64 kCatalogMaxBytes = 8 * 1024 * 1024;
    static constexpr qint64 kSearchMaxBytes = 1024 * 1024;
    static constexpr qint64 kIdleTimeoutMs = 10'000;
    static constexpr qint64 kTotalTimeoutMs = 30'000;

    static KesIconifySearchPtr create();

    quint64 generation() const { return m_generation; }
    /// None while idle.
    std::optional<QString> query() const { return m_query; }
    quint64 nextStart() const { return m_nextStart; }
    bool exhausted() const { return m_exhausted; }
    bool pageLoading() const { return m_pageLoading; }
    bool isLoading() const;
    bool canLoadMore() const;

    /// Coloured sets are offered only with colour features on and the setting IconPickerIncludePalette.
    static bool includePalette();
    /// Writes IconPickerIncludePalette, whether or not colour features are on.
    static void setIncludePalette(bool include);
    /// The allowed sets' icon total and count in the variant includePalette() picks; 0 before a catalogue.
    static quint64 searchableIconCount();
    static quint64 searchableSetCount();
    /// The comma-joined allowed prefixes of that variant; null before a catalogue.
    static QString allowedPrefixesParameter();

    void prepareCatalog(CatalogCompletion completion);
    /// Starts a new search; its pages arrive in the completion on the main queue.
    void searchFor(const QString &query, PageCompletion completion);
    /// The next page, when canLoadMore(); otherwise nothing.
    void loadMore();
    void cancel();
    KesIconifyAttributionPtr attributionForSetPrefix(const QString &prefix) const;

    /// Fetches the catalogue unless one was applied; every waiting block is called, in order, with the
    /// outcome, on the main queue (at once when a catalogue is loaded).
    static void loadCatalogIfNeeded(CatalogCompletion completion);
    /// Keeps the allowed sets of the catalogue; false (and nothing kept) when none is allowed.
    static bool applyCatalog(const QVariantMap &catalog);
    /// A licence identifier any of whose dash-separated pieces is "NC" (any case).
    static bool spdxDeniesCommercialUse(const QVariant &spdx);
    /// Forgets the catalogue (tests; never while a request is outstanding).
    static void resetCatalogForTesting();

private:
    KesIconifySearch() = default;
    void fetchNextPage();
    void pageArrived(quint64 pageStart, const QVariant &body, int status);

    quint64 m_generation = 0;
    std::optional<QString> m_query;
    PageCompletion m_completion;
    quint64 m_nextStart = 0;
    bool m_exhausted = false;
    bool m_pageLoading = false;
};
