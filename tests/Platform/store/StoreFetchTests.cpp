// A fetch gives the same rows in the same order whether the store answers it in SQL (saved rows) or the
// context answers it in memory (unsaved rows): both readings of every predicate and sort must agree,
// also for nil values, NOT, text outside the Basic Multilingual Plane and decimal numbers.

#include "StoreTestModel.h"

#include "Platform/store/StoreError.h"
#include "support/TestSupport.h"

#include <QDateTime>

#include <gtest/gtest.h>

using platform::FetchRequest;
using platform::ManagedObjectPtr;
using platform::ObjectContext;
using platform::SortDescriptor;
using platform::StorePredicate;

namespace {

// Noon in UTC keeps the rows' dates apart from the machine's time zone, so a stored date reads
// back as the same moment wherever the tests run.
QDateTime day(int year, int month, int dayOfMonth)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(12, 0), Qt::UTC);
}

// Title of row 7 and the operand of one predicate below. It holds a single quote, double quotes
// and an SQL comment mark, so a store that pasted values into its statement text would break here
// instead of finding the row.
const QString kInjection = QStringLiteral("gamma'; DROP TABLE \"Note\"; --");

// The QVariant columns are the ones that take nil, written as an invalid QVariant; rank and done
// have a value in every row.
struct NoteRow {
    QVariant title;
    int rank;
    bool done;
    QVariant weight;
    QVariant due;
    int notebook; // 0 none, 1 A, 2 B
};

// A row's index is its identity: every expected list below holds these indexes, so inserting or
// moving a row renumbers them all. The values are chosen to collide: rows 0 and 7 weigh the same
// (1000 and 1e3), rows 5 and 6 share rank 7, and rows 0 and 6 share a due date. Weights are text
// so that 1000.0000001 and NaN reach the store without passing through a double.
const NoteRow kRows[] = {
    {QStringLiteral("alpha"), 1, false, QStringLiteral("1000"), day(2024, 1, 1), 1},
    {QStringLiteral("beta"), 2, true, QStringLiteral("999.5"), {}, 1},
    {{}, 3, false, {}, day(2024, 6, 1), 0},
    {QStringLiteral(""), 0, true, QStringLiteral("0.000001"), day(2023, 12, 31), 2},
    {QStringLiteral("\u00c9mile"), -5, false, QStringLiteral("-2"), day(2025, 1, 1), 0},
    {QStringLiteral("\U0001F600 emoji"), 7, true, QStringLiteral("NaN"), {}, 2},
    {QStringLiteral("\uFFFD replacement"), 7, false, QStringLiteral("1000.0000001"), day(2024, 1, 1), 0},
    {kInjection, 100, false, QStringLiteral("1e3"), {}, 1},
};

// Fills a context with the rows; "big" holds each row's position so results can be compared.
void fill(ObjectContext &context, ManagedObjectPtr *notebookA)
{
    // Slots 1 and 2 match the numbers in NoteRow::notebook; slot 0 stays null and is never passed
    // on.
    ManagedObjectPtr notebooks[3];
    notebooks[1] = context.insertObject(QStringLiteral("Notebook"));
    notebooks[1]->setValue(QStringLiteral("name"), QStringLiteral("A"));
    notebooks[2] = context.insertObject(QStringLiteral("Notebook"));
    notebooks[2]->setValue(QStringLiteral("name"), QStringLiteral("B"));
    qint64 position = 0;
    for (const NoteRow &row : kRows) {
        ManagedObjectPtr note = context.insertObject(QStringLiteral("Note"));
        // ASSERT_TRUE can only return from a void function, which is why the notebook is handed
        // back through a pointer. It leaves fill alone, not its caller, and notebookA is then not
        // written.
        ASSERT_TRUE(note->setValue(QStringLiteral("title"), row.title));
        ASSERT_TRUE(note->setValue(QStringLiteral("rank"), row.rank));
        ASSERT_TRUE(note->setValue(QStringLiteral("done"), row.done));
        ASSERT_TRUE(note->setValue(QStringLiteral("weight"), row.weight));
        ASSERT_TRUE(note->setValue(QStringLiteral("due"), row.due));
        // Counts 0 to 7 in the order of kRows, which makes this attribute equal to the row's
        // index.
        ASSERT_TRUE(note->setValue(QStringLiteral("big"), position++));
        // Rows with 0 get no relationship at all, so they are the ones that "notebook == nil" must
        // find: 2, 4 and 6.
        if (row.notebook) {
            ASSERT_TRUE(note->setObject(QStringLiteral("notebook"), notebooks[row.notebook]));
        }
    }
    *notebookA = notebooks[1];
}

// Reduces the fetched objects to their row indexes, in fetch order. The two contexts hold
// different objects for the same row, so only these numbers can be compared between them.
QList<qint64> positions(const QList<ManagedObjectPtr> &objects)
{
    QList<qint64> result;
    for (const ManagedObjectPtr &object : objects)
        result.append(object->value(QStringLiteral("big")).toLongLong());
    return result;
}

// Holds the same rows twice, in two contexts with a store each; the one difference is that only
// m_saved is saved. A test runs the same request against both and expects one answer.
class StoreFetchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = ObjectContext::create(storetest::openMemoryStore());
        fill(*m_saved, &m_savedNotebookA);
        KesErrorPtr error;
        // googletest skips the test body after a fatal failure during SetUp, including one raised
        // inside fill, so no test runs on half-filled contexts.
        ASSERT_TRUE(m_saved->save(&error)) << storetest::errorText(error);
        // The same rows, never saved: every fetch of this context is answered in memory.
        m_unsaved = ObjectContext::create(storetest::openMemoryStore());
        fill(*m_unsaved, &m_unsavedNotebookA);
    }

    // Runs one request on Note and returns the row indexes. A failed fetch also returns an empty
    // list, which would equal the expected result of "rank IN {}"; the expectation on the result
    // is what still fails the test then.
    QList<qint64> fetch(ObjectContext &context, const StorePredicate &predicate,
                        const QList<SortDescriptor> &sort, bool pending)
    {
        FetchRequest request(QStringLiteral("Note"));
        request.setPredicate(predicate);
        request.setSortDescriptors(sort);
        // The unsaved rows exist only as pending changes, so their context must be asked with
        // true. The saved context is asked with false, which leaves the answer to the store.
        request.setIncludesPendingChanges(pending);
        KesErrorPtr error;
        const auto objects = context.fetch(request, &error);
        // EXPECT and not ASSERT, because a function that returns a value cannot use the fatal
        // form.
        EXPECT_TRUE(objects) << storetest::errorText(error);
        return objects ? positions(*objects) : QList<qint64>();
    }

    std::shared_ptr<ObjectContext> m_saved;
    std::shared_ptr<ObjectContext> m_unsaved;
    // Each notebook A belongs to the context it was inserted in, so a predicate that names it must
    // run on that same context.
    ManagedObjectPtr m_savedNotebookA;
    ManagedObjectPtr m_unsavedNotebookA;
};

// Expected lists are in ascending row order, as every fetch here sorts by position. Cases come in
// pairs where nil matters: a condition and its negation together must cover all eight rows.
TEST_F(StoreFetchTest, SqlAndMemoryReadEveryPredicateAlike)
{
    struct Case {
        const char *name;
        // A function rather than a finished predicate, since it is called once per context with
        // that context's own notebook.
        std::function<StorePredicate(const ManagedObjectPtr &notebookA)> make;
        QList<qint64> expected;
    };
    // Lets each case be a short generic lambda; the parameter always becomes a const
    // ManagedObjectPtr reference, named only where the notebook is used.
    const auto P = [](auto make) {
        return std::function<StorePredicate(const ManagedObjectPtr &)>(make);
    };
    // Plain SQL would give other answers for nil: NULL < x is NULL, and so is its negation, so
    // rows without a date would drop out of both. Here "due < March 2024" gives 0, 3, 6 and its
    // negation gives the other five, among them 1, 5 and 7, which have no date. Weights compare as
    // numbers: as text, 999.5 would come after 1000 and row 1 would wrongly join 0, 6 and 7.
    const Case cases[] = {
        {"title == alpha",
         P([](auto &) { return StorePredicate::equal("title", QStringLiteral("alpha")); }),
         {0}},
        {"title == nil", P([](auto &) { return StorePredicate::isNil("title"); }), {2}},
        {"title != alpha (nil included)",
         P([](auto &) { return StorePredicate::notEqual("title", QStringLiteral("alpha")); }),
         {1, 2, 3, 4, 5, 6, 7}},
        {"title == \"\" is not nil",
         P([](auto &) { return StorePredicate::equal("title", QStringLiteral("")); }),
         {3}},
        {"weight != nil",
         P([](auto &) { return StorePredicate::isNotNil("weight"); }),
         {0, 1, 3, 4, 5, 6, 7}},
        {"rank < 3", P([](auto &) { return StorePredicate::less("rank", 3); }), {0, 1, 3, 4}},
        {"NOT rank < 3", P([](auto &) { return !StorePredicate::less("rank", 3); }), {2, 5, 6, 7}},
        {"weight >= 1000 (1e3 equals 1000)",
         P([](auto &) { return StorePredicate::greaterOrEqual("weight", QStringLiteral("1000")); }),
         {0, 6, 7}},
        {"weight < 0 (NaN orders first)",
         P([](auto &) { return StorePredicate::less("weight", 0); }),
         {4, 5}},
        {"due < March 2024",
         P([](auto &) { return StorePredicate::less("due", day(2024, 3, 1)); }),
         {0, 3, 6}},
        {"NOT due < March 2024 (nil included)",
         P([](auto &) { return !StorePredicate::less("due", day(2024, 3, 1)); }),
         {1, 2, 4, 5, 7}},
        {"title IN {alpha, beta, nil}",
         P([](auto &) {
             // A nil in the list matches nothing: row 2 has a nil title and is still left out.
             return StorePredicate::in("title",
                                       {QStringLiteral("alpha"), QStringLiteral("beta"), QVariant()});
         }),
         {0, 1}},
        {"rank IN {}", P([](auto &) { return StorePredicate::in("rank", {}); }), {}},
        {"NOT rank IN {7, 100}",
         P([](auto &) {
             // Rank 7 belongs to rows 5 and 6 and rank 100 to row 7, which leaves rows 0 to 4.
             return !StorePredicate::in("rank", {7, 100});
         }),
         {0, 1, 2, 3, 4}},
        {"done == YES", P([](auto &) { return StorePredicate::equal("done", true); }), {1, 3, 5}},
        {"notebook == A", P([](auto &a) { return StorePredicate::equal("notebook", a); }), {0, 1, 7}},
        {"notebook != A",
         P([](auto &a) { return StorePredicate::notEqual("notebook", a); }),
         {2, 3, 4, 5, 6}},
        {"notebook == nil", P([](auto &) { return StorePredicate::isNil("notebook"); }), {2, 4, 6}},
        {"(rank > 1 AND done == NO) OR title == \"\"",
         P([](auto &) {
             // The left side takes rows 2, 6 and 7; rows 1 and 5 also rank above 1 but are done.
             // Row 3 comes in through the right side only, as its rank is 0.
             return (StorePredicate::greater("rank", 1) && StorePredicate::equal("done", false)) ||
                    StorePredicate::equal("title", QStringLiteral(""));
         }),
         {2, 3, 6, 7}},
        {"text with SQL in it is a value",
         P([](auto &) { return StorePredicate::equal("title", kInjection); }),
         {7}},
        {"title > beta (by code point)",
         P([](auto &) { return StorePredicate::greater("title", QStringLiteral("beta")); }),
         {4, 5, 6, 7}},
        {"empty AND is true, empty OR is false",
         P([](auto &) { return StorePredicate::all({}) && !StorePredicate::any({}); }),
         {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    // Position is unique, so this sort leaves no ties and the lists can be compared element by
    // element.
    const QList<SortDescriptor> byPosition{{QStringLiteral("big"), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fetch(*m_saved, c.make(m_savedNotebookA), byPosition, false), c.expected);
        EXPECT_EQ(fetch(*m_unsaved, c.make(m_unsavedNotebookA), byPosition, true), c.expected);
    }
}

// No position key is added to these sorts, so tied rows show the order that the fetch itself gives
// them.
TEST_F(StoreFetchTest, SqlAndMemorySortAlike)
{
    struct Case {
        const char *name;
        QList<SortDescriptor> sort;
        QList<qint64> expected;
    };
    // Descending order is the full reverse, so nil moves to the end: by due date rows 4 and 2
    // lead, 0 and 6 tie on 1 January 2024 and are split by rank 1 and 7, then comes 3, and the
    // dateless rows 1, 5, 7 follow by rank 2, 7, 100. Comparing UTF-16 units would swap rows 5 and
    // 6 in the title sort, since the emoji starts with 0xD83D, below 0xFFFD.
    const Case cases[] = {
        // nil first; then code point order, where U+FFFD comes before the emoji's surrogate pair.
        {"title ascending", {{QStringLiteral("title"), true}}, {2, 3, 0, 1, 7, 4, 6, 5}},
        {"title descending", {{QStringLiteral("title"), false}}, {5, 6, 4, 7, 1, 0, 3, 2}},
        // nil, NaN, then by value; 1000 and 1e3 tie and keep storage order.
        {"weight ascending", {{QStringLiteral("weight"), true}}, {2, 5, 4, 3, 1, 0, 7, 6}},
        {"due descending, then rank",
         {{QStringLiteral("due"), false}, {QStringLiteral("rank"), true}},
         {4, 2, 0, 6, 3, 1, 5, 7}},
        {"rank ties in storage order", {{QStringLiteral("rank"), true}}, {4, 3, 0, 1, 2, 5, 6, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A default-constructed predicate filters nothing, so every expected list names all eight
        // rows.
        EXPECT_EQ(fetch(*m_saved, StorePredicate(), c.sort, false), c.expected);
        EXPECT_EQ(fetch(*m_unsaved, StorePredicate(), c.sort, true), c.expected);
    }
}

// A request that cannot be answered must fail with InvalidRequest, which differs from a valid
// request that matches no row, such as "rank IN {}" above.
TEST_F(StoreFetchTest, RefusesRequestsThatNameWhatTheEntityLacks)
{
    const struct {
        const char *name;
        FetchRequest request;
    } cases[] = {
        {"unknown entity", FetchRequest(QStringLiteral("Nope"))},
        {"unknown key",
         [] {
             FetchRequest r(QStringLiteral("Note"));
             r.setPredicate(StorePredicate::equal("nope", 1));
             return r;
         }()},
        {"to-many key",
         [] {
             // The same isNil test is valid for the to-one "notebook"; only a to-many relationship
             // is refused.
             FetchRequest r(QStringLiteral("Note"));
             r.setPredicate(StorePredicate::isNil("attachments"));
             return r;
         }()},
        {"text for a number",
         [] {
             // Text as such is not the problem, for the decimal weight accepts "1000" above;
             // "three" cannot be read as a number.
             FetchRequest r(QStringLiteral("Note"));
             r.setPredicate(StorePredicate::equal("rank", QStringLiteral("three")));
             return r;
         }()},
        {"ordering with nil",
         [] {
             // Nil can be tested for equality but has no place in a less-than predicate, although
             // sorting does rank it first.
             FetchRequest r(QStringLiteral("Note"));
             r.setPredicate(StorePredicate::less("rank", QVariant()));
             return r;
         }()},
        {"sort by a relationship",
         [] {
             // A to-one relationship may stand in a predicate but not in a sort descriptor.
             FetchRequest r(QStringLiteral("Note"));
             r.setSortDescriptors({{QStringLiteral("notebook"), true}});
             return r;
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KesErrorPtr error;
        EXPECT_FALSE(m_saved->fetch(c.request, &error));
        // Fatal, because the lines below dereference the error.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), platform::StoreErrorDomain);
        EXPECT_EQ(error->code(), static_cast<qint64>(platform::StoreErrorCode::InvalidRequest));
    }
}

} // namespace
