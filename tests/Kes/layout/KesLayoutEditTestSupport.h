/*
 * Lets a test watch one store from two sides. TestLayoutHost rebuilds a snapshot from the live
 * rows on each call, and describe() turns it into text that can be compared before and after an
 * edit. DatabaseReader looks at the SQLite file through its own connection, so its digest moves
 * only when something was committed. FailingSaves puts a trigger into that same file through
 * executeOnFile(); the trigger is part of the schema, so a digest to compare with a refused save
 * must be taken while the trigger is in place.
 */
#pragma once

// What the tests of layout edits, repairs and the first layout share: providers made to order, a host
// that answers for the actions coordinator (its snapshot shows the rows' stored colour and presentation
// mode rather than the effective ones, so that comparisons see every stored change), a text form of a
// snapshot, a digest of every table of the SQLite file (history included), and a trigger that makes
// every save of the store fail.

#include "KesLayoutTestSupport.h"

#include "Kes/actions/provider/KesActionProvider.h"
#include "Kes/extensions/KesOptionsStore.h"
#include "Kes/layout/KesActionsCoordinator.h"
#include "Kes/layout/KesLayoutDedupPlan.h"
#include "Kes/layout/KesLayoutEditorHost.h"
#include "Kes/layout/KesLayoutProviderList.h"
#include "Kes/layout/KesLayoutSnapshot.h"
#include "Kes/layout/KesSeparatorFlags.h"
#include "Kes/shell/core/KesErrors.h"

#include <QCryptographicHash>
#include <QByteArrayView>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace kestest {

/// The error's message chain ("(no error)" for none), for comparisons.
inline std::string errorText(const KesErrorPtr &error)
{
    return error ? KesErrorChainDescription(error).toStdString() : std::string("(no error)");
}

// Gives fixed answers from its constructor arguments, so a test controls each value that reaches a
// snapshot.
class FakeLayoutProvider : public KesActionProvider {
public:
    FakeLayoutProvider(QString identifier, QString name, QString migrationIdentifier = QString())
        : m_identifier(std::move(identifier)), m_name(std::move(name)),
          m_migrationIdentifier(std::move(migrationIdentifier))
    {}
    QString identifier() const override { return m_identifier; }
    QString localizedName() const override { return m_name; }
    std::shared_ptr<const KesIcon> icon() const override { return nullptr; }
    QString identifierForMigration() const override
    {
        // Tests for null, not for empty: a provider made with an empty migration identifier
        // reports the empty one, and only an omitted one falls back to the normal identifier.
        return m_migrationIdentifier.isNull() ? m_identifier : m_migrationIdentifier;
    }
    // Depends on the identifier alone, so "a" gives "digest-a" whatever the name or the options
    // are.
    QString contentDigest() const override { return QStringLiteral("digest-") + m_identifier; }

private:
    QString m_identifier;
    QString m_name;
    QString m_migrationIdentifier;
};

/// The twelve palette keys.
inline bool isPaletteKey(const QString &key)
{
    static const QStringList keys{"red",  "orange", "yellow", "green",  "mint", "teal",
                                  "cyan", "blue",   "indigo", "purple", "pink", "brown"};
    // The match is exact and case-sensitive: "red" is a key, while "Red", "gray" and the empty
    // string are not.
    return keys.contains(key);
}

// Answers about providers come from the entries added here; answers about where new actions go
// come from a real coordinator on the same store.
class TestLayoutHost : public KesLayoutEditorHost {
public:
    explicit TestLayoutHost(std::shared_ptr<KesLayoutStore> store)
        : m_store(std::move(store)), m_placement(m_store)
    {}

    /// Adds a provider; an extension when `extension`, else it is built in only by its identifier.
    std::shared_ptr<FakeLayoutProvider> addProvider(const QString &identifier, const QString &name,
                                                    bool extension = false,
                                                    QList<KesExtensionOptionPtr> options = {},
                                                    const QString &migrationIdentifier = QString())
    {
        auto provider = std::make_shared<FakeLayoutProvider>(identifier, name, migrationIdentifier);
        // The caller gets the same provider object that the entry holds. The order of the calls is
        // the order of the entries.
        m_entries.append({provider, extension, std::move(options)});
        return provider;
    }
    // Built anew from m_entries for every question, so a provider added between two edits is known
    // to the second one.
    KesLayoutProviderList list() const { return KesLayoutProviderList(m_entries); }

    QList<KesActionProviderPtr> allProviders() const override { return list().allProviders(); }
    KesActionProviderPtr providerWithIdentifier(const QString &identifier) const override
    {
        return list().providerWithIdentifier(identifier);
    }
    bool isInstalledExtension(const KesActionProviderPtr &provider) const override
    {
        return list().isInstalledExtension(provider);
    }
    QList<KesExtensionOptionPtr> storedOptionsForProvider(const KesActionProviderPtr &provider) const override
    {
        return list().storedOptionsForProvider(provider);
    }

    QString displayNameForLayoutItem(const std::shared_ptr<KesdLayoutItem> &item, qint32 kind,
                                     const KesActionProviderPtr &provider,
                                     const QString &providerIdentifier) const override
    {
        // A name stored on the row wins. Without one, a folder shows "Folder", and an action tries
        // the provider's name, then the provider identifier, then the fixed text. An unnamed
        // action for an unregistered "com.example.upper" thus shows "com.example.upper".
        if (kind == KesLayoutItemKindValue(KesLayoutItemKind::Folder))
            return item->name().isEmpty() ? QStringLiteral("Folder") : item->name();
        // Separators and unknown kinds get an empty but non-null name, which describe() prints as
        // "" and not as nil.
        if (kind != KesLayoutItemKindValue(KesLayoutItemKind::Action))
            return QStringLiteral("");
        if (!item->name().isEmpty())
            return item->name();
        if (provider && !provider->localizedName().isEmpty())
            return provider->localizedName();
        if (!providerIdentifier.isEmpty())
            return providerIdentifier;
        return QStringLiteral("Unavailable Action");
    }
    bool presentationCommandsEnabledForKind(qint32 kind, const KesActionProviderPtr &) const override
    {
        return kind == 1 || kind == 2;
    }
    bool isValidColorKey(const QString &key) const override { return isPaletteKey(key); }
    std::shared_ptr<KesdLayoutItem> insertionPointSeparator() const override
    {
        // Asks the coordinator, which works from the store, and not the snapshot built below.
        return m_placement.insertionPointSeparator();
    }
    void getNewActionInsertionParentIdentifier(QString *parent, quint64 *index) const override
    {
        m_placement.getNewActionInsertionParentIdentifier(parent, index);
    }
    void cancelAuthForLayoutItemIdentifiers(const QStringList &identifiers) const override
    {
        // Only records the call, one list per call in call order, so a test can tell one call with
        // two identifiers from two calls with one each.
        m_cancelledAuth.append(identifiers);
    }

    /// Built from one fetch of the live rows, with the coordinator's rules applied here (children by sort
    /// key, then identifier; duplicate canonical actions hidden; the insertion point on the first flagged
    /// reachable separator): its own walk fetches each folder's children, which is too slow for thousands
    /// of snapshots under the sanitizers.
    std::shared_ptr<const KesLayoutSnapshot> layoutSnapshot() const override
    {
        const QList<std::shared_ptr<KesdLayoutItem>> live = m_store->liveLayoutItems();
        Tree tree;
        QList<std::shared_ptr<KesdLayoutItem>> canonical;
        for (const auto &row : live) {
            // Groups the rows by parent, with the root rows under the null key. A live row whose
            // parent is not live lands in a group the walk never reaches, and so stays out of the
            // snapshot.
            tree[row->parent().get()].append(row);
            // Unreachable rows must not compete here: an older one would win over a visible
            // duplicate and hide it, although it is not shown itself.
            if (row->kind() == 1 && row->canonical() && KesLayoutStore::layoutItemIsReachable(row))
                canonical.append(row);
        }
        for (auto &siblings : tree) {
            std::sort(siblings.begin(), siblings.end(), [](const auto &a, const auto &b) {
                // Sort keys are compared as decimal numbers, not as text. The identifier settles
                // ties, since std::sort does not keep the input order of equal elements and the
                // snapshot text would otherwise vary.
                const int order = platform::DecimalNumber::compare(a->sortKey(), b->sortKey());
                return order != 0 ? order < 0 : a->identifier() < b->identifier();
            });
        }
        // One set serves the whole walk, so a row is put out at most once.
        QSet<const KesdLayoutItem *> visited;
        // Only the plan's losers are hidden; rows it would demote stay in the snapshot.
        const QList<KesLayoutSnapshotItemPtr> roots =
            items(tree.value(nullptr), tree, KesLayoutDedupLoserIdentifiers(canonical), visited);
        // Passed by reference through the whole recursion, so that a holder found inside one
        // folder also counts for everything after that folder.
        bool found = false;
        return std::make_shared<const KesLayoutSnapshot>(keepFirstInsertionPoint(roots, found));
    }

    mutable QList<QStringList> m_cancelledAuth;

private:
    using Tree = QHash<const KesdLayoutItem *, QList<std::shared_ptr<KesdLayoutItem>>>;

    /// Every separator carries the point its flags name; keepFirstInsertionPoint() leaves it on the holder.
    QList<KesLayoutSnapshotItemPtr> items(const QList<std::shared_ptr<KesdLayoutItem>> &rows,
                                          const Tree &tree, const QSet<QString> &collapsed,
                                          QSet<const KesdLayoutItem *> &visited) const
    {
        QList<KesLayoutSnapshotItemPtr> out;
        for (const auto &row : rows) {
            // A skipped row takes its children with it, because they are reached only through the
            // recursion below.
            if (collapsed.contains(row->identifier()) || visited.contains(row.get()))
                continue;
            // Marked before its children are walked, so a chain of parents that led back to this
            // row would stop here.
            visited.insert(row.get());
            const bool action = row->kind() == 1;
            const bool separator = row->kind() == 3;
            // Separators keep their flags in the same stored field, so it is passed on as a
            // provider identifier for actions only; the style and the insertion point are read
            // from it further down.
            const QString providerIdentifier = action ? row->providerIdentifier() : QString();
            const KesActionProviderPtr provider =
                providerIdentifier.isEmpty() ? nullptr : providerWithIdentifier(providerIdentifier);
            // An action whose provider is not registered keeps its identifier, but gets a null
            // content digest and counts as unavailable. Folders and separators count as available
            // and enabled whatever their rows store.
            out.append(std::make_shared<const KesLayoutSnapshotItem>(
                row->identifier(), row->kind(), providerIdentifier,
                provider ? provider->contentDigest() : QString(), row->optionDigest(), row->name(),
                row->icon(), row->color(),
                displayNameForLayoutItem(row, row->kind(), provider, providerIdentifier), nullptr,
                row->presentationMode(),
                separator ? qint32(KesSeparatorStyleFromFlags(row->providerIdentifier())) : 0,
                separator ? qint32(KesInsertionPointFromFlags(row->providerIdentifier())) : 0,
                row->kind() == 1 || row->kind() == 2, !action || provider != nullptr,
                action ? row->enabled() : true, items(tree.value(row.get()), tree, collapsed, visited)));
        }
        return out;
    }

    /// The first separator with an insertion point, depth first, holds it; every other loses it.
    static QList<KesLayoutSnapshotItemPtr>
    keepFirstInsertionPoint(const QList<KesLayoutSnapshotItemPtr> &list, bool &found)
    {
        QList<KesLayoutSnapshotItemPtr> out;
        for (const KesLayoutSnapshotItemPtr &item : list) {
            // With points 0, 2 and 1 on three separators in walk order, the second one holds: it
            // sets found, and the third is rebuilt with 0.
            const bool holds = item->kind() == 3 && item->insertionPoint() != 0 && !found;
            found = found || holds;
            // Items that need no change are shared with the input list. An item with children is
            // rebuilt even when its own point is 0, since a separator below it may have to lose
            // its point.
            if (holds || (item->insertionPoint() == 0 && item->children().isEmpty())) {
                out.append(item);
                continue;
            }
            const QList<KesLayoutSnapshotItemPtr> children = keepFirstInsertionPoint(item->children(), found);
            // The items are const, so clearing a point means making a copy. Each field is passed
            // by hand: one added to the snapshot item has to be added here as well as in items(),
            // or it is lost for rebuilt items only.
            out.append(std::make_shared<const KesLayoutSnapshotItem>(
                item->identifier(), item->kind(), item->providerIdentifier(), item->providerContentDigest(),
                item->optionDigest(), item->rawName(), item->rawIcon(), item->colorKey(), item->displayName(),
                nullptr, item->presentationMode(), item->separatorStyle(), 0,
                item->arePresentationCommandsEnabled(), item->isTemplateAvailable(), item->isEnabled(),
                children));
        }
        return out;
    }

    std::shared_ptr<KesLayoutStore> m_store;
    KesActionsCoordinator m_placement;
    QList<KesLayoutProviderList::Entry> m_entries;
};

/// Every field of every item, one line each, indented by depth.
inline void describeItems(const QList<KesLayoutSnapshotItemPtr> &items, int depth, QString &out)
{
    const auto text = [](const QString &s) {
        // Keeps null and empty apart, so that an edit which turns one into the other shows up in a
        // comparison.
        return s.isNull() ? QStringLiteral("nil") : "\"" + s + "\"";
    };
    for (const KesLayoutSnapshotItemPtr &item : items) {
        out +=
            QString(depth * 2, QLatin1Char(' ')) +
            QStringLiteral("%1 kind=%2 provider=%3 content=%4 options=%5 name=%6 icon=%7 color=%8 shown=%9 "
                           "mode=%10 style=%11 point=%12 commands=%13 available=%14 enabled=%15\n")
                .arg(item->identifier())
                .arg(item->kind())
                .arg(text(item->providerIdentifier()), text(item->providerContentDigest()),
                     text(item->optionDigest()), text(item->rawName()), text(item->rawIcon()),
                     text(item->colorKey()), text(item->displayName()))
                .arg(item->presentationMode())
                .arg(item->separatorStyle())
                .arg(item->insertionPoint())
                .arg(item->arePresentationCommandsEnabled())
                .arg(item->isTemplateAvailable())
                .arg(item->isEnabled());
        // Children follow their parent directly and one level deeper, so moving an item changes
        // the text even when none of its fields change.
        describeItems(item->children(), depth + 1, out);
    }
}

inline QString describe(const KesLayoutSnapshot &snapshot)
{
    QString out;
    describeItems(snapshot.rootItems(), 0, out);
    return out;
}

/// Reads a digest of every table of the SQLite file (and "schema" for the table definitions): all rows
/// in row order, on a read-only connection of its own, so that it sees exactly what is committed.
class DatabaseReader {
public:
    explicit DatabaseReader(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK) {
            // sqlite3_open_v2 can hand back a handle even when it fails, and that handle must be
            // closed. The null pointer then tells digest() that there is nothing to read and makes
            // the destructor's close a no-op.
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    ~DatabaseReader() { sqlite3_close(m_db); }
    DatabaseReader(const DatabaseReader &) = delete;
    DatabaseReader &operator=(const DatabaseReader &) = delete;

    QMap<QString, QByteArray> digest() const
    {
        QMap<QString, QByteArray> digests;
        if (!m_db) {
            // A key that no readable file gives, so this result differs from that of an opened
            // file, which has a "schema" entry.
            digests.insert(QStringLiteral("(unreadable)"), QByteArray());
            return digests;
        }
        QStringList tables;
        QCryptographicHash schema(QCryptographicHash::Sha1);
        // Takes in indexes and triggers as well as tables, so installing or dropping a
        // FailingSaves trigger changes "schema" while the table entries stay the same.
        each("SELECT type, name, sql FROM sqlite_master ORDER BY type, name", [&](sqlite3_stmt *s) {
            for (int column = 0; column < 3; ++column)
                add(schema, s, column);
            if (text(s, 0) == "table")
                tables.append(QString::fromUtf8(text(s, 1)));
        });
        digests.insert(QStringLiteral("schema"), schema.result().toHex());
        for (const QString &table : tables) {
            QCryptographicHash hash(QCryptographicHash::Sha1);
            int rows = 0;
            each(QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1").arg(table).toUtf8(), [&](sqlite3_stmt *s) {
                ++rows;
                for (int column = 0; column < sqlite3_column_count(s); ++column)
                    add(hash, s, column);
                // Ends the row, as add() ends each column, so that the same bytes divided
                // differently between rows do not hash alike.
                hash.addData(QByteArrayView("\x1e", 1));
            });
            // The row count is there for the reader of a failed comparison: it tells added or
            // removed rows from changed ones.
            digests.insert(table, QByteArray::number(rows) + " rows " + hash.result().toHex());
        }
        return digests;
    }

private:
    static QByteArrayView text(sqlite3_stmt *s, int column)
    {
        // The text has to be fetched before its length, because the fetch may convert the value
        // and so change the byte count. The view points into memory owned by SQLite and holds only
        // until the statement steps on, so use it within the row callback.
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
        return data ? QByteArrayView(data, sqlite3_column_bytes(s, column)) : QByteArrayView();
    }
    static void add(QCryptographicHash &hash, sqlite3_stmt *s, int column)
    {
        // Has to come before the blob is read, since SQLite leaves the type undefined after a
        // conversion. It keeps the integer 1 (hashed as "1" then "1") apart from the text "1"
        // (hashed as "3" then "1").
        const char type = char('0' + sqlite3_column_type(s, column));
        hash.addData(QByteArrayView(&type, 1));
        const auto *data = static_cast<const char *>(sqlite3_column_blob(s, column));
        // NULL and a zero-length blob both give a null pointer here; the type character has
        // already told them apart.
        if (data)
            hash.addData(QByteArrayView(data, sqlite3_column_bytes(s, column)));
        hash.addData(QByteArrayView("\x1f", 1));
    }
    void each(const QByteArray &sql, const std::function<void(sqlite3_stmt *)> &row) const
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                row(statement);
        }
        // Also reached after a failed prepare, when the statement is still null and finalizing it
        // does nothing.
        sqlite3_finalize(statement);
    }

    sqlite3 *m_db = nullptr;
};

// Opens and closes a connection for a single reading; a test that compares many times can keep one
// DatabaseReader instead.
inline QMap<QString, QByteArray> databaseDigest(const QString &path)
{
    return DatabaseReader(path).digest();
}

/// Runs statements on a connection of its own, with the store's decimal collation (which the sort key
/// index needs for a write of a sort key); true on success.
inline bool executeOnFile(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    // Each step runs only if those before it succeeded, while the close at the end runs in every
    // case, as a failed open may leave a handle too.
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
              SQLITE_OK;
    ok = ok && sqlite3_create_collation_v2(
                   db, "kes_decimal", SQLITE_UTF8, nullptr,
                   [](void *, int aLength, const void *a, int bLength, const void *b) {
                       // SQLite passes lengths and does not promise a terminating zero, so both
                       // lengths must be given.
                       return platform::DecimalNumber::compareText(
                           QString::fromUtf8(static_cast<const char *>(a), aLength),
                           QString::fromUtf8(static_cast<const char *>(b), bLength));
                   },
                   nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

/// While it lives, every save that records history fails ("disk full"); with a table and a condition,
/// only saves that insert a row of that table meeting the condition (over NEW).
class FailingSaves {
public:
    explicit FailingSaves(QString path, const QString &table = QStringLiteral("z_transaction"),
                          const QString &condition = QString())
        : m_path(std::move(path))
    {
        // The trigger has one fixed name, so a file can carry one at a time: a second object on
        // the same file fails to install, and whichever is destroyed first drops the trigger.
        // ABORT undoes the insert and makes the statement fail with the given message.
        const QString sql =
            QStringLiteral("CREATE TRIGGER kes_test_failing_save BEFORE INSERT ON \"%1\" %2 "
                           "BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                .arg(table, condition.isEmpty() ? QString() : QStringLiteral("WHEN ") + condition);
        // Written into the file and not as a TEMP trigger, which would exist only for the
        // connection that made it and not for the one the store saves through.
        m_installed = executeOnFile(m_path, sql.toUtf8().constData());
    }
    // Runs even when the installation failed; IF EXISTS lets the statement pass when there is no
    // trigger to drop.
    ~FailingSaves() { executeOnFile(m_path, "DROP TRIGGER IF EXISTS kes_test_failing_save"); }
    FailingSaves(const FailingSaves &) = delete;
    FailingSaves &operator=(const FailingSaves &) = delete;
    // False when the file could not be opened or the trigger could not be created, for example for
    // an unknown table; this object then makes no save fail.
    bool installed() const { return m_installed; }

private:
    QString m_path;
    bool m_installed = false;
};

} // namespace kestest
