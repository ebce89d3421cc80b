/*
 * Runs paged icon searches against the icon-set service, limited to the sets its catalogue allows.
 * A search first waits for the catalogue, which is shared by the whole process and fetched once
 * for however many searches ask; then it requests one page at a time. Answers are moved to the
 * main thread and dropped when the generation they captured is no longer current, so a new search
 * or a cancel silences what is still under way.
 */
#include "Kes/iconpicker/KesIconifySearch.h"

#include "Kes/actions/core/KesActionColor.h"
#include "Kes/popup/KesIconifyIcon.h"
#include "Kes/runtime/KesRequester.h"
#include "XVKit/XVConfig.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <vector>

namespace {

const QString kIncludePaletteKey = QStringLiteral("IconPickerIncludePalette");

// The process-wide catalogue, touched on the main thread only.
struct Catalog {
    // Stays false after a failed load, so the next search or prepareCatalog fetches again.
    bool loaded = false;
    bool loading = false;
    // Callers that asked while no catalogue was there; one answer serves them all.
    std::vector<KesIconifySearch::CatalogCompletion> waiting;
    QString prefixesWithPalette;
    QString prefixesWithoutPalette;
    quint64 iconsWithPalette = 0;
    quint64 iconsWithoutPalette = 0;
    quint64 setsWithPalette = 0;
    quint64 setsWithoutPalette = 0;
    QHash<QString, KesIconifyAttributionPtr> attributions;
};

// Allocated once and never deleted, so no destructor takes it away while late callbacks run at
// exit.
Catalog &catalog()
{
    static Catalog *shared = new Catalog;
    return *shared;
}

// A missing key, 0 and the text "false" count as false; 1 and "true" count as true.
bool trueValue(const QVariant &value)
{
    return value.isValid() && value.toBool();
}

// The flags are set and the list is swapped out before any block runs. A block may start another
// load, which appends to the waiting list; looping over the live list would then break the
// iteration.
void finishCatalogLoad(bool loaded)
{
    Catalog &c = catalog();
    c.loading = false;
    c.loaded = loaded;
    std::vector<KesIconifySearch::CatalogCompletion> waiting;
    waiting.swap(c.waiting);
    for (const KesIconifySearch::CatalogCompletion &block : waiting)
        block(loaded);
}

} // namespace

// The object must be owned by a shared pointer: the callbacks hold it through weak_from_this,
// which yields nothing otherwise.
KesIconifySearchPtr KesIconifySearch::create()
{
    return KesIconifySearchPtr(new KesIconifySearch);
}

// Also true while a catalogue load started by another search is running.
bool KesIconifySearch::isLoading() const
{
    return m_pageLoading || catalog().loading;
}

bool KesIconifySearch::canLoadMore() const
{
    return m_query && !m_query->isEmpty() && !m_exhausted && !isLoading();
}

// With the colour features off this is false whatever is stored; the stored choice comes back when
// they are on again.
bool KesIconifySearch::includePalette()
{
    return KesActionColor::colorFeaturesEnabled() && XVDefaults::defaults().boolForKey(kIncludePaletteKey);
}

void KesIconifySearch::setIncludePalette(bool include)
{
    XVDefaults::defaults().setBool(include, kIncludePaletteKey);
}

// Zero until a catalogue has been loaded.
quint64 KesIconifySearch::searchableIconCount()
{
    return includePalette() ? catalog().iconsWithPalette : catalog().iconsWithoutPalette;
}

quint64 KesIconifySearch::searchableSetCount()
{
    return includePalette() ? catalog().setsWithPalette : catalog().setsWithoutPalette;
}

QString KesIconifySearch::allowedPrefixesParameter()
{
    return includePalette() ? catalog().prefixesWithPalette : catalog().prefixesWithoutPalette;
}

void KesIconifySearch::prepareCatalog(CatalogCompletion completion)
{
    loadCatalogIfNeeded(std::move(completion));
}

// Replaces any search in progress. If the catalogue is already loaded, the block below runs at
// once, so the page request goes out before this returns; otherwise it waits for the load.
void KesIconifySearch::searchFor(const QString &query, PageCompletion completion)
{
    ++m_generation;
    m_query = query;
    m_completion = std::move(completion);
    m_nextStart = 0;
    m_exhausted = false;
    m_pageLoading = false;
    const std::weak_ptr<KesIconifySearch> weak = weak_from_this();
    const quint64 generation = m_generation;
    loadCatalogIfNeeded([weak, generation](bool loaded) {
        const KesIconifySearchPtr search = weak.lock();
        if (!search || search->m_generation != generation)
            return;
        if (!loaded) {
            // Unchecked licences are never searched: the picker shows the failure instead.
            XVLogError(
                QStringLiteral("Iconify search for '%@' not sent: the icon set catalogue is not loaded"),
                search->m_query.value_or(QString()));
            // The completion is copied before the call because it may itself call searchFor or
            // cancel, which overwrite the member while it runs.
            if (const PageCompletion page = search->m_completion)
                page(std::nullopt, false);
            return;
        }
        search->fetchNextPage();
    });
}

void KesIconifySearch::loadMore()
{
    if (canLoadMore())
        fetchNextPage();
}

// The request itself is not aborted; raising the generation makes its answer, and a pending
// catalogue callback, return without calling anyone. The catalogue load goes on for the others.
void KesIconifySearch::cancel()
{
    ++m_generation;
    m_query.reset();
    m_completion = nullptr;
    m_nextStart = 0;
    m_exhausted = false;
    m_pageLoading = false;
}

// Null for a prefix the catalogue does not list.
KesIconifyAttributionPtr KesIconifySearch::attributionForSetPrefix(const QString &prefix) const
{
    return catalog().attributions.value(prefix);
}

void KesIconifySearch::fetchNextPage()
{
    const QString prefixes = allowedPrefixesParameter();
    const quint64 generation = m_generation;
    const quint64 pageStart = m_nextStart;
    if (prefixes.isEmpty()) {
        // Only reachable when the catalogue was forgotten meanwhile; the rule stays the same.
        if (const PageCompletion page = m_completion)
            page(std::nullopt, false);
        return;
    }
    // Keeps canLoadMore false until the answer arrives, so a page is not requested twice.
    m_pageLoading = true;
    QUrl url(KesIconifyIcon::serviceBaseUrl() + QStringLiteral("/search"));
    // The limit moves along with the start: with a start of 0 it is kPageSize, with a start of
    // kPageSize it is twice that.
    const std::pair<QString, QString> items[] = {
        {QStringLiteral("query"), m_query.value_or(QString())},
        {QStringLiteral("start"), QString::number(pageStart)},
        {QStringLiteral("limit"), QString::number(pageStart + kPageSize)},
        {QStringLiteral("prefixes"), prefixes},
    };
    // The query is the user's text: every delimiter in it ("&", "+", "=", "#") is encoded, so it stays
    // one item.
    QString encoded;
    for (const auto &[name, value] : items) {
        if (!encoded.isEmpty())
            encoded += QLatin1Char('&');
        // "c++ & c" becomes "c%2B%2B%20%26%20c". The comma is left as it is because it separates
        // the prefixes.
        encoded += name + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value, ","));
    }
    url.setQuery(encoded, QUrl::StrictMode);
    const std::weak_ptr<KesIconifySearch> weak = weak_from_this();
    KesRequester::sharedInstance().get(
        url, KesRequester::Limits{kIdleTimeoutMs, kTotalTimeoutMs, kSearchMaxBytes},
        [weak, generation, pageStart](const std::optional<QByteArray> &, const QVariant &body,
                                      const QString &, int status, const std::optional<QVariantMap> &) {
            // The body and status are captured by value, since the references passed in need not
            // outlive this callback.
            XVDispatchMainAsync([weak, generation, pageStart, body, status] {
                const KesIconifySearchPtr search = weak.lock();
                if (!search || search->m_generation != generation)
                    return;
                search->pageArrived(pageStart, body, status);
            });
        });
}

void KesIconifySearch::pageArrived(quint64 pageStart, const QVariant &body, int status)
{
    // Cleared before the completion runs, so that the completion can ask for the next page
    // straight away; the position below is updated first for the same reason.
    m_pageLoading = false;
    const PageCompletion page = m_completion;
    if (status == 200 && body.typeId() == QMetaType::QVariantMap) {
        const QVariant icons = body.toMap().value(QStringLiteral("icons"));
        if (icons.typeId() != QMetaType::QVariantList) {
            if (page)
                page(std::nullopt, false);
            return;
        }
        QStringList names;
        for (const QVariant &icon : icons.toList()) {
            // Names from outside go on into icon specifiers and file names: only well-formed ones.
            if (icon.typeId() == QMetaType::QString && KesIconifyIcon::isValidPayload(icon.toString()))
                names << icon.toString();
        }
        m_exhausted = names.size() < kPageSize;
        m_nextStart = pageStart + static_cast<quint64>(names.size());
        if (page)
            page(names, !m_exhausted);
        return;
    }
    XVLogError(QStringLiteral("Iconify search for '%@' (start %@) failed with status %@"),
               m_query.value_or(QString()), QString::number(pageStart), QString::number(status));
    // The start and the exhausted flag are left alone after a failure, so loadMore asks for the
    // same page again.
    if (page)
        page(std::nullopt, false);
}

// Calls the completion at once when the catalogue is there, otherwise after the load, with false
// if it failed.
void KesIconifySearch::loadCatalogIfNeeded(CatalogCompletion completion)
{
    Catalog &c = catalog();
    if (c.loaded) {
        if (completion)
            completion(true);
        return;
    }
    // Queued before the loading check, so a caller arriving during a load is still answered by it.
    if (completion)
        c.waiting.push_back(std::move(completion));
    if (c.loading)
        return;
    c.loading = true;
    const QUrl url(KesIconifyIcon::serviceBaseUrl() + QStringLiteral("/collections"));
    // The callback captures no search object, so the load finishes even when the search that began
    // it is gone.
    KesRequester::sharedInstance().get(
        url, KesRequester::Limits{kIdleTimeoutMs, kTotalTimeoutMs, kCatalogMaxBytes},
        [](const std::optional<QByteArray> &, const QVariant &body, const QString &, int status,
           const std::optional<QVariantMap> &) {
            XVDispatchMainAsync([body, status] {
                bool loaded = false;
                if (status == 200 && body.typeId() == QMetaType::QVariantMap) {
                    loaded = applyCatalog(body.toMap());
                    if (!loaded)
                        XVLogError(
                            QStringLiteral("Iconify /collections offered no icon set the program allows"));
                } else {
                    XVLogError(QStringLiteral("Iconify /collections fetch failed with status %@"),
                               QString::number(status));
                }
                finishCatalogLoad(loaded);
            });
        });
}

// Sorts the entries into two lists, with and without palette sets, and publishes them only when at
// least one set is allowed. The list without palette sets may still be empty; a search using it
// then gets no page.
bool KesIconifySearch::applyCatalog(const QVariantMap &entries)
{
    const QSet<QString> excluded =
        XVConfigUtils::setFromArrayWithConfigName(QStringLiteral("ExcludedIconSets"));
    QHash<QString, KesIconifyAttributionPtr> attributions;
    QStringList withPalette;
    QStringList withoutPalette;
    quint64 iconsWith = 0;
    quint64 iconsWithout = 0;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantMap)
            continue;
        const QString &prefix = it.key();
        const QVariantMap info = it.value().toMap();
        // Stored before the filters, so icons from hidden or excluded sets can still be
        // attributed.
        attributions.insert(prefix, KesIconifyAttribution::attributionFromInfo(info, prefix));
        // A prefix that is not one an icon could name would go into the request unchecked.
        if (!KesIconifyIcon::isValidPayload(prefix + QStringLiteral(":x")))
            continue;
        if (trueValue(info.value(QStringLiteral("hidden"))) || excluded.contains(prefix))
            continue;
        const QVariant license = info.value(QStringLiteral("license"));
        if (license.typeId() == QMetaType::QVariantMap &&
            spdxDeniesCommercialUse(license.toMap().value(QStringLiteral("spdx"))))
            continue;
        const QVariant total = info.value(QStringLiteral("total"));
        const bool isNumber = total.typeId() == QMetaType::Int || total.typeId() == QMetaType::LongLong ||
                              total.typeId() == QMetaType::UInt || total.typeId() == QMetaType::ULongLong ||
                              total.typeId() == QMetaType::Double;
        // Only a positive number is cast, as converting a negative double to an unsigned type is
        // undefined. A set with an unusable total stays searchable and counts as 0 icons.
        const quint64 count = isNumber && total.toDouble() > 0 ? static_cast<quint64>(total.toDouble()) : 0;
        withPalette << prefix;
        iconsWith += count;
        // A palette set with 100 icons and a plain one with 50 give 150 icons in 2 sets with
        // palette, and 50 in 1 without.
        if (!trueValue(info.value(QStringLiteral("palette")))) {
            withoutPalette << prefix;
            iconsWithout += count;
        }
    }
    if (withPalette.isEmpty())
        return false;
    Catalog &c = catalog();
    c.prefixesWithPalette = withPalette.join(QLatin1Char(','));
    c.prefixesWithoutPalette = withoutPalette.join(QLatin1Char(','));
    c.iconsWithPalette = iconsWith;
    c.iconsWithoutPalette = iconsWithout;
    c.setsWithPalette = static_cast<quint64>(withPalette.size());
    c.setsWithoutPalette = static_cast<quint64>(withoutPalette.size());
    c.attributions = attributions;
    return true;
}

// Compares whole pieces between hyphens: "CC-BY-NC-4.0" contains the piece "NC" and is denied,
// while "NCSA" is a different piece and passes.
bool KesIconifySearch::spdxDeniesCommercialUse(const QVariant &spdx)
{
    if (spdx.typeId() != QMetaType::QString)
        return false;
    for (const QString &piece : spdx.toString().split(QLatin1Char('-'))) {
        if (piece.compare(QLatin1String("NC"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Waiting completions are discarded without being called.
void KesIconifySearch::resetCatalogForTesting()
{
    Catalog &c = catalog();
    c = Catalog();
}
