// The icon-set search against a loopback TLS stand-in of the service: one catalogue request however
// many ask, the catalogue's filters, paging by 64, answers of older searches dropped, and no search at
// all without a catalogue whose licences were checked.

#include "Kes/iconpicker/KesIconifySearch.h"
#include "Kes/popup/IconTestSupport.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using runtimetest::LoopbackHttpServer;
using runtimetest::LoopbackResponse;

namespace {

// Runs KesIconifySearch against a local TLS server that returns fixed JSON, then checks both what
// the callbacks received and which request lines reached the server. The catalogue is static state
// shared by the searches, so the fixture resets it around each test and serves kCatalog under
// /collections. A test sets the /search route it needs before it searches. Network answers arrive
// while events are pumped, so tests pump until a callback has changed a local variable and only
// then compare.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

const QList<std::pair<QByteArray, QByteArray>> kJson{{"Content-Type", "application/json"}};

// Four sets: two offered, one coloured ("paint"), one non-commercial and one hidden.
const QByteArray kCatalog = R"({
    "mdi": {"name": "Material Design Icons", "total": 7000, "author": {"name": "Pictogrammers", "url": "https://x"},
            "license": {"title": "Apache 2.0", "spdx": "Apache-2.0"}},
    "paint": {"name": "Paint", "total": 40, "palette": true, "license": {"spdx": "MIT"}},
    "nc": {"name": "Non Commercial", "total": 900, "license": {"title": "CC BY-NC 4.0", "spdx": "CC-BY-NC-4.0"}},
    "secret": {"name": "Hidden", "total": 5, "hidden": true},
    "junk": 3
})";

// Builds a /search answer whose names run from icon-0 to icon-(count-1); count 2 gives
// {"icons":["mdi:icon-0","mdi:icon-1"],"total":2}. The total is the size of this one page, so it
// never hints at further results. KeepsOnlyWellFormedNames edits the text at "],", so the list
// must stay followed by another member.
QByteArray namesPage(int count, const char *set = "mdi")
{
    QByteArray names;
    for (int i = 0; i < count; ++i)
        names += (i ? "," : "") + QByteArray("\"") + set + ":icon-" + QByteArray::number(i) + "\"";
    return "{\"icons\":[" + names + "],\"total\":" + QByteArray::number(count) + "}";
}

class KesIconifySearchTest : public icontest::IconFixture {
protected:
    void SetUp() override
    {
        IconFixture::SetUp();
        runtimetest::trustTestCertificate();
        KesIconifySearch::resetCatalogForTesting();
        icontest::useIconSetService(m_server);
        m_server.route("/collections", LoopbackResponse{200, "OK", kJson, kCatalog});
    }
    void TearDown() override
    {
        // Answers still on their way land before the next test forgets the catalogue.
        kestest::pumpFor(50);
        KesIconifySearch::resetCatalogForTesting();
        IconFixture::TearDown();
    }

    // Gives the first line of each logged GET whose target begins with path, in log order, cut
    // before the carriage return. This is a prefix match: "/search" finds "/search?query=x" and
    // would also find any longer path that starts the same way.
    QList<QByteArray> requestLines(const QByteArray &path) const
    {
        QList<QByteArray> lines;
        for (const QByteArray &request : m_server.requests()) {
            if (request.startsWith("GET " + path))
                lines << request.left(request.indexOf('\r'));
        }
        return lines;
    }

    // googletest builds a new fixture object for each test, so the routes and the request log
    // start fresh, unlike the static catalogue.
    LoopbackHttpServer m_server{true};
};

TEST(KesIconifySearchLicenceTest, NonCommercialPiecesDenyUse)
{
    // Whole pieces between hyphens are matched, in either case. "cc-by-nc-sa-3.0" has the piece
    // "nc" and is denied; "CC-BY-NCX-4.0" has "NCX", which only starts with those letters, and
    // passes. An unset value or a number denies nothing.
    const struct {
        QVariant spdx;
        bool denies;
    } cases[] = {
        {s("CC-BY-NC-4.0"), true}, {s("cc-by-nc-sa-3.0"), true}, {s("NC"), true}, {s("MIT"), false},
        {s("Apache-2.0"), false},  {s("CC-BY-NCX-4.0"), false},  {s(""), false},  {QVariant(), false},
        {QVariant(7), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spdx.toString().toStdString());
        EXPECT_EQ(KesIconifySearch::spdxDeniesCommercialUse(c.spdx), c.denies);
    }
}

TEST_F(KesIconifySearchTest, OneCatalogueRequestForTwoCallers)
{
    QList<QString> calls;
    KesIconifySearch::loadCatalogIfNeeded(
        [&](bool loaded) { calls << (loaded ? s("first yes") : s("first no")); });
    const KesIconifySearchPtr search = KesIconifySearch::create();
    search->prepareCatalog([&](bool loaded) { calls << (loaded ? s("second yes") : s("second no")); });
    // Checked before any pumping: a search counts as loading even when it waits for a catalogue
    // request that another caller began.
    EXPECT_TRUE(search->isLoading());
    ASSERT_TRUE(kestest::pumpUntil([&] { return calls.size() == 2; }));
    // The callbacks run in the order in which they were registered.
    EXPECT_EQ(calls, (QList<QString>{s("first yes"), s("second yes")}));
    EXPECT_EQ(requestLines("/collections").size(), 1);
    // Loaded once: a later caller is answered at once, with no request.
    bool again = false;
    // There is no pump between this call and the check, so the test passes only if the callback
    // runs before the call returns.
    KesIconifySearch::loadCatalogIfNeeded([&](bool loaded) { again = loaded; });
    EXPECT_TRUE(again);
    EXPECT_EQ(requestLines("/collections").size(), 1);
    EXPECT_FALSE(search->isLoading());
}

TEST_F(KesIconifySearchTest, FiltersTheCatalogueAndCountsByPaletteChoice)
{
    XVDefaults::defaults().setObject(QVariantList{s("paint-not-here")}, s("ExcludedIconSets"));
    // The parsed map is applied directly, so this test needs no request.
    const QVariantMap catalog = QJsonDocument::fromJson(kCatalog).toVariant().toMap();
    ASSERT_TRUE(KesIconifySearch::applyCatalog(catalog));
    EXPECT_EQ(KesIconifySearch::allowedPrefixesParameter(), s("mdi"));
    // Only mdi counts, with 7000: paint has a palette, nc has a non-commercial licence, secret is
    // hidden and junk is not a dictionary.
    EXPECT_EQ(KesIconifySearch::searchableIconCount(), 7000u);
    EXPECT_EQ(KesIconifySearch::searchableSetCount(), 1u);

    // The palette setting alone offers nothing while colour features are off.
    KesIconifySearch::setIncludePalette(true);
    EXPECT_FALSE(KesIconifySearch::includePalette());
    EXPECT_EQ(KesIconifySearch::allowedPrefixesParameter(), s("mdi"));
    // The catalogue is not applied again after this change. The prefixes and both counts must
    // follow the settings by themselves, so the icon count becomes 7000 + 40 = 7040.
    XVDefaults::defaults().setBool(true, s("EnableColorFeatures"));
    EXPECT_TRUE(KesIconifySearch::includePalette());
    EXPECT_EQ(KesIconifySearch::allowedPrefixesParameter(), s("mdi,paint"));
    EXPECT_EQ(KesIconifySearch::searchableIconCount(), 7040u);
    EXPECT_EQ(KesIconifySearch::searchableSetCount(), 2u);

    // Excluded sets are skipped; attributions are kept for every entry that is a dictionary.
    XVDefaults::defaults().setObject(QVariantList{s("mdi")}, s("ExcludedIconSets"));
    ASSERT_TRUE(KesIconifySearch::applyCatalog(catalog));
    // mdi is now excluded and the palette choice is still on from above, which leaves paint alone.
    EXPECT_EQ(KesIconifySearch::allowedPrefixesParameter(), s("paint"));
    const KesIconifySearchPtr search = KesIconifySearch::create();
    const KesIconifyAttributionPtr mdi = search->attributionForSetPrefix(s("mdi"));
    ASSERT_TRUE(mdi);
    EXPECT_EQ(mdi->setName, s("Material Design Icons"));
    EXPECT_EQ(mdi->authorName, s("Pictogrammers"));
    EXPECT_EQ(mdi->licenseTitle, s("Apache 2.0"));
    EXPECT_EQ(mdi->licenseSPDX, s("Apache-2.0"));
    EXPECT_TRUE(search->attributionForSetPrefix(s("nc")));
    EXPECT_FALSE(search->attributionForSetPrefix(s("junk")));
}

TEST_F(KesIconifySearchTest, PagesBySixtyFourUntilAShortPage)
{
    // A full page of 64 names must report more to come although its total is 64 too: the page
    // length decides, not the total.
    m_server.route("/search", LoopbackResponse{200, "OK", kJson, namesPage(64)});
    const KesIconifySearchPtr search = KesIconifySearch::create();
    QList<std::pair<qsizetype, bool>> pages;
    search->searchFor(s("home & garden"), [&](const std::optional<QStringList> &names, bool hasMore) {
        // A missing list is recorded as -1, which keeps a failed page apart from an empty one,
        // recorded as 0.
        pages.append({names ? names->size() : -1, hasMore});
    });
    ASSERT_TRUE(kestest::pumpUntil([&] { return pages.size() == 1; }));
    EXPECT_EQ(pages[0], (std::pair<qsizetype, bool>{64, true}));
    EXPECT_TRUE(search->canLoadMore());

    m_server.route("/search", LoopbackResponse{200, "OK", kJson, namesPage(63)});
    search->loadMore();
    EXPECT_TRUE(search->pageLoading());
    search->loadMore(); // a page is loading: nothing more is asked
    ASSERT_TRUE(kestest::pumpUntil([&] { return pages.size() == 2; }));
    EXPECT_EQ(pages[1], (std::pair<qsizetype, bool>{63, false}));
    EXPECT_TRUE(search->exhausted());
    // Start moves on by the names received: 64 + 63 = 127.
    EXPECT_EQ(search->nextStart(), 127u);
    search->loadMore(); // exhausted: nothing
    // Gives a wrongly sent third request time to reach the log before the log is read.
    kestest::pumpFor(100);

    const QList<QByteArray> lines = requestLines("/search");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0],
              QByteArray("GET /search?query=home%20%26%20garden&start=0&limit=64&prefixes=mdi HTTP/1.1"));
    // The limit is an end position, not a page size: the second page asks for start=64 and
    // limit=64 + 64 = 128. The ampersand in the query has to travel as %26, or it would end the
    // query parameter.
    EXPECT_EQ(lines[1],
              QByteArray("GET /search?query=home%20%26%20garden&start=64&limit=128&prefixes=mdi HTTP/1.1"));
}

TEST_F(KesIconifySearchTest, KeepsOnlyWellFormedNames)
{
    // 64 elements, of which one is a number and two do not name an icon: the page is short.
    QByteArray body = namesPage(61);
    // Three elements go in before the closing bracket, making 61 + 3 = 64. Only 61 survive the
    // check, and since 61 is below 64 no further page is offered: the length is judged after
    // filtering.
    body.replace("],", R"(,7,"mdi:<b>x</b>","../../etc:passwd"],)");
    m_server.route("/search", LoopbackResponse{200, "OK", kJson, body});
    const KesIconifySearchPtr search = KesIconifySearch::create();
    std::optional<QStringList> got;
    // Starts as true so that the false expected below must come from the callback.
    bool more = true;
    search->searchFor(s("x"), [&](const std::optional<QStringList> &names, bool hasMore) {
        got = names;
        more = hasMore;
    });
    ASSERT_TRUE(kestest::pumpUntil([&] { return got.has_value(); }));
    EXPECT_EQ(got->size(), 61);
    EXPECT_EQ(got->first(), s("mdi:icon-0"));
    EXPECT_FALSE(more);
}

TEST_F(KesIconifySearchTest, DropsAnswersOfOlderSearches)
{
    m_server.route("/search", LoopbackResponse{200, "OK", kJson, namesPage(3), 300});
    const KesIconifySearchPtr search = KesIconifySearch::create();
    int older = 0;
    int newer = 0;
    search->searchFor(s("first"), [&](const std::optional<QStringList> &, bool) { ++older; });
    // Waits until the server has logged the first request, so the second search overtakes one that
    // is really under way.
    ASSERT_TRUE(kestest::pumpUntil([&] { return requestLines("/search").size() == 1; }));
    search->searchFor(s("second"), [&](const std::optional<QStringList> &, bool) { ++newer; });
    ASSERT_TRUE(kestest::pumpUntil([&] { return newer == 1; }));
    // Leaves time for the first answer to arrive, so a zero count means it was dropped and not
    // merely late.
    kestest::pumpFor(400);
    EXPECT_EQ(older, 0);
    EXPECT_EQ(newer, 1);
    EXPECT_FALSE(search->pageLoading());

    // A cancel drops the answer too, and a gone search is simply not called.
    int cancelled = 0;
    search->searchFor(s("third"), [&](const std::optional<QStringList> &, bool) { ++cancelled; });
    search->cancel();
    // After a cancel there is no query at all, and so nothing for loadMore to continue.
    EXPECT_EQ(search->query(), std::nullopt);
    EXPECT_FALSE(search->canLoadMore());
    kestest::pumpFor(600);
    EXPECT_EQ(cancelled, 0);
}

TEST_F(KesIconifySearchTest, FailedCatalogueMeansNoSearchAtAll)
{
    const struct {
        LoopbackResponse catalog;
        const char *what;
    } cases[] = {
        {LoopbackResponse{503, "Busy", kJson, "{}"}, "an error status"},
        {LoopbackResponse{200, "OK", kJson, "[1,2]"}, "a body that is not a dictionary"},
        {LoopbackResponse{200, "OK", kJson,
                          R"({"nc":{"license":{"spdx":"CC-BY-NC-4.0"}},"h":{"hidden":true}})"},
         "no allowed set"},
    };
    // The search route would answer properly, so a search sent without a catalogue would show up
    // in the log checked at the end.
    m_server.route("/search", LoopbackResponse{200, "OK", kJson, namesPage(3)});
    int expectedCatalogRequests = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        m_server.route("/collections", c.catalog);
        const KesIconifySearchPtr search = KesIconifySearch::create();
        bool called = false;
        // Starts as an empty list, not nullopt, so the nullopt expected below must have been
        // passed to the callback.
        std::optional<QStringList> got{QStringList()};
        search->searchFor(s("home"), [&](const std::optional<QStringList> &names, bool hasMore) {
            called = true;
            got = names;
            EXPECT_FALSE(hasMore);
        });
        ASSERT_TRUE(kestest::pumpUntil([&] { return called; }));
        EXPECT_EQ(got, std::nullopt);
        EXPECT_EQ(KesIconifySearch::searchableIconCount(), 0u);
        EXPECT_TRUE(KesIconifySearch::allowedPrefixesParameter().isEmpty());
        // Not loaded: the next search asks for the catalogue again.
        EXPECT_EQ(requestLines("/collections").size(), ++expectedCatalogRequests);
    }
    EXPECT_TRUE(requestLines("/search").isEmpty());
}

TEST_F(KesIconifySearchTest, FailedPagesEndInNothing)
{
    const struct {
        LoopbackResponse page;
        const char *what;
    } cases[] = {
        {LoopbackResponse{500, "Oops", kJson, "{}"}, "an error status"},
        {LoopbackResponse{200, "OK", kJson, R"({"icons":"mdi:home"})"}, "icons that are not a list"},
        {LoopbackResponse{200, "OK", {{"Content-Type", "text/plain"}}, "mdi:home"}, "a text answer"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The catalogue route from SetUp still works, so a failure here comes from the page. Each
        // kind of bad page must give nullopt, not an empty list, and must end the loading state.
        m_server.route("/search", c.page);
        const KesIconifySearchPtr search = KesIconifySearch::create();
        bool called = false;
        std::optional<QStringList> got{QStringList()};
        search->searchFor(s("home"), [&](const std::optional<QStringList> &names, bool) {
            called = true;
            got = names;
        });
        ASSERT_TRUE(kestest::pumpUntil([&] { return called; }));
        EXPECT_EQ(got, std::nullopt);
        EXPECT_FALSE(search->pageLoading());
    }
}

} // namespace
