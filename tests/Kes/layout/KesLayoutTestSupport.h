/*
 * Sits on top of the plain store fixture: SetUp opens a manager, a layout store and that store's
 * object context, and the builders insert rows into this one context. A built row is unsaved until
 * save() is called, so a test can keep it in memory, roll it back, or save and fetch it again.
 * Parents are passed as rows, so a folder has to be built before what goes into it.
 */
#pragma once

// A layout store over a real temporary SQLite store with persistent history (the program's own store
// manager in its own data folder), and builders for layout rows, for the tests of the layout model.
//
//   auto folder = addFolder("f", "1000");
//   auto action = addAction("a", "app.kestrix.builtin.copy", "1000", folder);
//   trash(folder);
//   save();

#include "../shell/core/KesStoreTestSupport.h"

#include "Kes/layout/KesLayoutItemKind.h"
#include "Kes/layout/KesLayoutStore.h"
#include "Kes/shell/core/KesdLayoutItem.h"
#include "Kes/shell/core/KesdOptionValue.h"
#include "Platform/store/DecimalNumber.h"
#include "Platform/store/PersistentStore.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

class KesLayoutStoreTest : public KesStoreTest {
protected:
    using Item = std::shared_ptr<KesdLayoutItem>;

    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the manager and the stores live
        // wholly inside its lifetime.
        KesStoreTest::SetUp();
        m_manager = std::make_shared<KesCoreDataManager>(QStringLiteral("Kestrix"));
        m_store = std::make_shared<KesLayoutStore>(m_manager);
        m_context = m_store->managedObjectContext();
        ASSERT_TRUE(m_context);
    }
    void TearDown() override
    {
        // Released in the reverse order of creation: the context came from the layout store, and
        // the layout store was built on the manager.
        m_context.reset();
        m_store.reset();
        m_manager.reset();
        KesStoreTest::TearDown();
    }

    static platform::DecimalNumber key(const char *text)
    {
        // A null text gives a default-constructed number, which the tests use as a missing key.
        // Any other text is dereferenced straight away, so it must be one that fromString accepts.
        return text ? *platform::DecimalNumber::fromString(QString::fromLatin1(text))
                    : platform::DecimalNumber();
    }

    Item addRow(KesLayoutItemKind kind, const QString &identifier, const char *sortKey, const Item &parent)
    {
        Item row = m_store->insertLayoutItem();
        row->setIdentifier(identifier);
        row->setKind(KesLayoutItemKindValue(kind));
        // With a null sortKey the setter is not called at all, so the row stays as
        // insertLayoutItem made it.
        if (sortKey)
            row->setSortKey(key(sortKey));
        row->setParent(parent);
        return row;
    }
    /// An enabled canonical action.
    Item addAction(const QString &identifier, const QString &provider, const char *sortKey,
                   const Item &parent = nullptr)
    {
        Item row = addRow(KesLayoutItemKind::Action, identifier, sortKey, parent);
        row->setProviderIdentifier(provider);
        row->setEnabled(true);
        row->setCanonical(true);
        return row;
    }
    Item addFolder(const QString &identifier, const char *sortKey, const Item &parent = nullptr)
    {
        Item row = addRow(KesLayoutItemKind::Folder, identifier, sortKey, parent);
        row->setName(identifier);
        return row;
    }
    /// A separator with its flag words (null: none).
    Item addSeparator(const QString &identifier, const QString &flags, const char *sortKey,
                      const Item &parent = nullptr)
    {
        Item row = addRow(KesLayoutItemKind::Separator, identifier, sortKey, parent);
        // A separator keeps its flag words in the provider identifier, the field that names the
        // provider on an action.
        row->setProviderIdentifier(flags);
        return row;
    }
    std::shared_ptr<KesdOptionValue> addOptionValue(const QString &layoutItem, const QString &option,
                                                    qint32 kind, const QVariant &value)
    {
        auto row = m_context->insert<KesdOptionValue>();
        row->setLayoutItemIdentifier(layoutItem);
        row->setIdentifier(option);
        row->setKind(kind);
        // Kind 2 goes to the boolean field and other kinds go to the string field as text. An
        // invalid value of another kind leaves both fields unset.
        if (kind == 2)
            row->setBoolValue(value.toBool());
        else if (value.isValid())
            row->setStringValue(value.toString());
        return row;
    }
    // Marks this row only. Rows inside a trashed folder keep their own empty date, so code under
    // test has to look at the ancestors.
    static void trash(const Item &row, const QDateTime &at = QDateTime::currentDateTimeUtc())
    {
        row->setTrashedAt(at);
    }
    void save()
    {
        KesErrorPtr error;
        // A failed assertion here leaves save() but not the calling test, which goes on to its
        // next line.
        ASSERT_TRUE(m_store->save(&error)) << text(error);
    }
    static QStringList identifiers(const QList<Item> &rows)
    {
        QStringList ids;
        // A null row becomes a visible entry, so a wrong list shows up as a readable mismatch and
        // not as a crash.
        for (const Item &row : rows)
            ids.append(row ? row->identifier() : QStringLiteral("(null)"));
        return ids;
    }
    /// Fetches fail from here on (the store is closed under the context).
    void closeStore() { m_manager->loadedContainer()->persistentStore()->close(); }

    std::shared_ptr<KesCoreDataManager> m_manager;
    std::shared_ptr<KesLayoutStore> m_store;
    std::shared_ptr<platform::ObjectContext> m_context;
};
