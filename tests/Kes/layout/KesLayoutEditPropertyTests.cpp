// Random edit sequences on a real store with history. Every edit is chosen as the actions pane would
// choose it (items it shows, parents it shows, values it could send) mixed with values it could not
// (unknown identifiers, wrong kinds, invalid values, failing saves). The properties:
// - undoing a whole sequence in reverse order brings back, after each undo, exactly the rows before the
//   edit it undoes, and redoing it (each undo's own inverse, in the first order) the rows after each
//   edit: every live row's parent, index and fields, the duplicates the snapshot hides included;
// - a refused edit leaves every table of the file as it was, history included, and the context clean.
// The seed is fixed (KES_LAYOUT_PROPERTY_SEED replaces it) and named in every failure, so that a
// failure can be replayed.

#include "KesLayoutEditTestSupport.h"

#include "Kes/layout/KesLayoutEditor.h"
#include "Kes/shell/core/KesErrors.h"
#include "Kes/shell/core/KesdOptionValue.h"
#include "XVKit/XVStringUtils.h"

#include <random>

namespace {

using Edit = KesLayoutEdit;
using kestest::describe;

constexpr int kSequences = 120;
constexpr int kLongestSequence = 30;
constexpr int kSequencesPerFreshLayout = 8;

const QString kCopy = QStringLiteral("app.kestrix.builtin.copy");
const QString kSearch = QStringLiteral("app.kestrix.builtin.search");
const QString kUpper = QStringLiteral("com.example.upper");
const QString kLoose = QStringLiteral("com.example.loose");
const QString kGone = QStringLiteral("app.kestrix.builtin.gone");

class LayoutEditPropertyTest : public KesLayoutStoreTest {
protected:
    void SetUp() override
    {
        KesLayoutStoreTest::SetUp();
        m_host = std::make_unique<kestest::TestLayoutHost>(m_store);
        m_host->addProvider(kCopy, "Copy");
        m_host->addProvider(kSearch, "Search");
        m_host->addProvider(kUpper, "Upper Case", true);
        m_host->addProvider(kLoose, "Loose");
        m_editor = std::make_unique<KesLayoutEditor>(m_store, *m_host);
        m_editor->setClock([this] { return m_now; });
        const QByteArray seed = qgetenv("KES_LAYOUT_PROPERTY_SEED");
        m_seed = seed.isEmpty() ? 20250301u : seed.toUInt();
        m_random.seed(m_seed);
    }
    void TearDown() override
    {
        m_editor.reset();
        m_host.reset();
        KesLayoutStoreTest::TearDown();
    }

    void freshLayout()
    {
        for (const auto &entity : {KesdLayoutItem::entityName(), KesdOptionValue::entityName()}) {
            const auto rows = m_context->fetch(platform::FetchRequest(entity));
            ASSERT_TRUE(rows);
            for (const auto &row : *rows)
                m_context->deleteObject(row);
        }
        Item folder = addFolder("f", "2000");
        addAction("a", kCopy, "1000");
        Item b = addAction("b", kSearch, "1000", folder);
        addOptionValue("b", "unit", 1, "km")->setRecordIdentifier(XVCreateULID());
        addAction("c", kUpper, "2000", folder)->setCanonical(false);
        addSeparator("s", KesSeparatorInsertBelowWord, "3000");
        addAction("orphan", kGone, "4000");
        save();
        KesOptionsStore(m_context).updateOptionDigestForLayoutItem(b);
        save();
    }
    void pruneHistory()
    {
        KesErrorPtr error;
        ASSERT_TRUE(m_manager->loadedContainer()->persistentStore()->deleteHistory(
            QDateTime::currentDateTimeUtc().addSecs(1), &error))
            << kestest::errorText(error);
    }

    template <typename T> const T &pick(const QList<T> &list)
    {
        return list.at(std::uniform_int_distribution<qsizetype>(0, list.size() - 1)(m_random));
    }
    int roll(int below) { return std::uniform_int_distribution<int>(0, below - 1)(m_random); }
    bool chance(int percent) { return roll(100) < percent; }

    QString anyItem(const QStringList &shown)
    {
        return chance(5) || shown.isEmpty() ? QStringLiteral("nope") : pick(shown);
    }
    QString anyParent(const QStringList &folders, const QStringList &shown)
    {
        const int r = roll(20);
        if (r < 8 || folders.isEmpty())
            return QString();
        if (r == 8)
            return QStringLiteral("nope");
        if (r == 9 && !shown.isEmpty())
            return pick(shown); // often not a folder
        return pick(folders);
    }
    quint64 anyIndex() { return chance(15) ? Edit::kEndIndex : quint64(roll(6)); }

    /// One edit among what the shown snapshot offers; restores are of trashed rows and go without a
    /// cut-off (`withCutoff` false), so they are refused.
    KesLayoutEditPtr randomEdit(const KesLayoutSnapshot &snapshot, bool *withCutoff)
    {
        *withCutoff = true;
        QStringList shown, folders, actions;
        for (auto it = snapshot.itemsByIdentifier().cbegin(); it != snapshot.itemsByIdentifier().cend();
             ++it) {
            shown.append(it.key());
            if (it.value()->kind() == 2)
                folders.append(it.key());
            if (it.value()->kind() == 1)
                actions.append(it.key());
        }
        shown.sort(); // the hash's order differs from run to run
        folders.sort();
        actions.sort();
        static const QStringList providers{kCopy, kSearch, kUpper, kLoose, kGone, QString()};
        static const QStringList names{"Work", " Tools ",  "work",       "  ",     "",
                                       "Copy", " Search ", "Upper Case", "Notes 2"};
        static const QStringList icons{"", "text:A", "sym:star"};
        static const QStringList colors{"red", "teal", "gray", "", QString()};
        // Deletes win more often as the layout grows, which keeps it near a dozen items.
        if (shown.size() > 12 && chance(30))
            return Edit::deleteItemWithIdentifier(pick(shown));
        switch (roll(18)) {
        case 0:
        case 1:
        case 2:
            return Edit::moveItemWithIdentifier(anyItem(shown), anyParent(folders, shown), anyIndex());
        case 3:
            return Edit::deleteItemWithIdentifier(anyItem(shown));
        case 4:
            return chance(50) ? Edit::createActionWithProviderIdentifier(
                                    pick(providers), anyParent(folders, shown), anyIndex())
                              : Edit::createActionInstanceWithProviderIdentifier(
                                    pick(providers), anyParent(folders, shown), anyIndex());
        case 5:
            return Edit::duplicateActionWithIdentifier(chance(80) && !actions.isEmpty() ? pick(actions)
                                                                                        : anyItem(shown),
                                                       anyParent(folders, shown), anyIndex());
        case 6:
            return Edit::createFolderWithName(pick(names), anyParent(folders, shown), anyIndex());
        case 7:
            return Edit::createSeparatorWithStyle(roll(3), anyParent(folders, shown), anyIndex());
        case 8:
            return Edit::setName(pick(names), anyItem(shown));
        case 9:
            return Edit::setIcon(pick(icons), anyItem(shown));
        case 10:
            return Edit::setColor(pick(colors), anyItem(shown));
        case 11:
            return Edit::setPresentationMode(roll(6) - 1, anyItem(shown));
        case 12:
            return Edit::setEnabled(chance(50), anyItem(shown));
        case 13:
            return Edit::setSeparatorStyle(roll(4) - 1, anyItem(shown));
        case 14:
            return Edit::setInsertionPoint(roll(5) - 1, anyItem(shown));
        case 15: {
            auto edit = Edit::setName("x", anyItem(shown));
            edit->setKind(chance(50) ? 14 : -3);
            return edit;
        }
        default: {
            QStringList trashed;
            const auto rows = m_context->fetchObjects<KesdLayoutItem>(KesdLayoutItem::fetchRequest());
            for (const auto &row : rows.value_or(QList<std::shared_ptr<KesdLayoutItem>>())) {
                if (row->trashedAt().isValid())
                    trashed.append(row->identifier());
            }
            trashed.sort();
            if (trashed.isEmpty())
                return Edit::restoreItemWithIdentifier(QStringLiteral("nope"), {});
            *withCutoff = false;
            return Edit::restoreItemWithIdentifier(pick(trashed), {});
        }
        }
    }

    QString snapshotText() const { return describe(*m_host->layoutSnapshot()); }
    /// Every live row, one line each in identifier order: its parent, its index among the parent's live
    /// children (sort key, then identifier) and its stored fields. Sort keys are left out: an undo may
    /// renumber them, but never change the order they give.
    QString rowsText() const
    {
        const auto live = m_store->liveLayoutItems();
        QHash<const KesdLayoutItem *, QList<Item>> children;
        for (const Item &row : live)
            children[row->parent().get()].append(row);
        QHash<const KesdLayoutItem *, qsizetype> index;
        for (auto &siblings : children) {
            std::sort(siblings.begin(), siblings.end(), [](const Item &a, const Item &b) {
                const int order = platform::DecimalNumber::compare(a->sortKey(), b->sortKey());
                return order != 0 ? order < 0 : a->identifier() < b->identifier();
            });
            for (qsizetype i = 0; i < siblings.size(); ++i)
                index.insert(siblings.at(i).get(), i);
        }
        const auto text = [](const QString &s) {
            return s.isNull() ? QStringLiteral("nil") : "\"" + s + "\"";
        };
        QStringList lines;
        for (const Item &row : live) {
            lines.append(QStringLiteral("%1 parent=%2 index=%3 kind=%4 provider=%5 name=%6 icon=%7 color=%8 "
                                        "mode=%9 enabled=%10 canonical=%11 options=%12")
                             .arg(row->identifier(), row->parent() ? row->parent()->identifier() : "root")
                             .arg(index.value(row.get()))
                             .arg(row->kind())
                             .arg(text(row->providerIdentifier()), text(row->name()), text(row->icon()),
                                  text(row->color()))
                             .arg(row->presentationMode())
                             .arg(row->enabled())
                             .arg(row->canonical())
                             .arg(text(row->optionDigest())));
        }
        lines.sort();
        return lines.join(QLatin1Char('\n'));
    }
    KesLayoutEditResultPtr apply(const KesLayoutEditConstPtr &edit, bool withCutoff, QString *error = nullptr)
    {
        KesErrorPtr failure;
        KesLayoutEditResultPtr result =
            m_editor->applyLayoutEdit(edit, withCutoff ? m_now.addDays(-30) : QDateTime(), &failure);
        if (error)
            *error = KesErrorChainDescription(failure);
        return result;
    }

    QDateTime m_now = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    std::unique_ptr<kestest::TestLayoutHost> m_host;
    std::unique_ptr<KesLayoutEditor> m_editor;
    unsigned m_seed = 0;
    std::mt19937 m_random;
};

// Each sequence is applied, then undone all in reverse order, then redone, as the undo stack does when
// the user presses undo and redo repeatedly; the next sequence goes on from the redone state.
TEST_F(LayoutEditPropertyTest, UndoingAndRedoingWholeSequencesRestoresEveryRowAndRefusalsChangeNothing)
{
    struct Step {
        std::string at;
        KesLayoutEditConstPtr inverse;
        QString rowsBefore;
        QString rowsAfter;
    };
    int applied = 0;
    int refused = 0;
    int failedSaves = 0;
    int undone = 0;
    std::unique_ptr<kestest::DatabaseReader> database;
    std::shared_ptr<const KesLayoutSnapshot> current;
    for (int sequence = 0; sequence < kSequences; ++sequence) {
        if (sequence % kSequencesPerFreshLayout == 0) {
            freshLayout();
            current = m_host->layoutSnapshot();
            database = std::make_unique<kestest::DatabaseReader>(storePath());
        }
        pruneHistory();
        const int length = 1 + roll(kLongestSequence);
        QList<Step> steps;
        for (int step = 0; step < length; ++step) {
            const QString before = describe(*current);
            const QString rowsBefore = rowsText();
            bool withCutoff = true;
            const KesLayoutEditPtr edit = randomEdit(*current, &withCutoff);
            const std::string at = QStringLiteral("seed %1, sequence %2, step %3: %4")
                                       .arg(m_seed)
                                       .arg(sequence)
                                       .arg(step)
                                       .arg(edit->debugDescription())
                                       .toStdString();
            const bool failSave = chance(3);
            const auto tablesBefore = database->digest();
            QString error;
            KesLayoutEditResultPtr result;
            {
                std::unique_ptr<kestest::FailingSaves> failing;
                if (failSave)
                    failing = std::make_unique<kestest::FailingSaves>(storePath());
                const auto tablesWithTrigger = failSave ? database->digest() : tablesBefore;
                result = apply(edit, withCutoff, &error);
                if (!result) {
                    ++refused;
                    failedSaves += error.startsWith("Failed to save Action Layout edit.") ? 1 : 0;
                    ASSERT_EQ(database->digest(), tablesWithTrigger) << at << ": " << error.toStdString();
                    ASSERT_FALSE(m_context->hasChanges()) << at;
                }
            }
            if (!result) {
                // Unchanged tables and a clean context leave the snapshot as it was; looked at now and then.
                if (refused % 16 == 0)
                    ASSERT_EQ(snapshotText(), before) << at;
                continue;
            }
            ++applied;
            if (applied % 16 == 0)
                ASSERT_EQ(snapshotText(), describe(*result->snapshot())) << at << ": the result's snapshot";
            current = result->snapshot();
            if (!result->inverseEdit()) {
                ASSERT_EQ(database->digest(), tablesBefore) << at << " changed nothing";
                continue;
            }
            steps.append({at, result->inverseEdit(), rowsBefore, rowsText()});
        }

        QList<KesLayoutEditConstPtr> redos(steps.size());
        for (qsizetype i = steps.size() - 1; i >= 0; --i) {
            const Step &step = steps.at(i);
            const std::string undo = step.inverse->debugDescription().toStdString();
            QString error;
            const auto result = apply(step.inverse, true, &error);
            ASSERT_TRUE(result) << step.at << ": undo " << undo << " failed: " << error.toStdString();
            ASSERT_EQ(rowsText(), step.rowsBefore) << step.at << ": undo " << undo;
            ASSERT_TRUE(result->inverseEdit()) << step.at;
            redos[i] = result->inverseEdit();
            ++undone;
        }
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const Step &step = steps.at(i);
            const std::string redo = redos.at(i)->debugDescription().toStdString();
            QString error;
            const auto result = apply(redos.at(i), true, &error);
            ASSERT_TRUE(result) << step.at << ": redo " << redo << " failed: " << error.toStdString();
            ASSERT_EQ(rowsText(), step.rowsAfter) << step.at << ": redo " << redo;
            current = result->snapshot();
        }
    }
    // The mix reached every outcome, and undo stacks deeper than one edit.
    EXPECT_GT(applied, 700);
    EXPECT_GT(refused, 300);
    EXPECT_GT(failedSaves, 10);
    EXPECT_GT(undone, 700);
}

} // namespace
