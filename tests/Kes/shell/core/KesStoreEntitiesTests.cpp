#include "KesStoreTestSupport.h"

#include "Kes/shell/core/KesStoreModel.h"
#include "Kes/shell/core/KesdBlob.h"
#include "Kes/shell/core/KesdLayoutItem.h"
#include "Kes/shell/core/KesdOptionValue.h"
#include "Kes/shell/core/KesdPackage.h"
#include "Kes/shell/core/KesdPackageFile.h"
#include "Platform/store/DecimalNumber.h"

#include <algorithm>

using platform::DecimalNumber;
using platform::FetchRequest;
using platform::StorePredicate;

namespace {

class KesStoreEntitiesTest : public KesStoreTest {
protected:
    void SetUp() override
    {
        KesStoreTest::SetUp();
        m_manager->setInMemory(true);
        m_context = m_manager->managedObjectContext();
    }

    void save()
    {
        KesErrorPtr error;
        ASSERT_TRUE(m_context->save(&error)) << text(error);
    }

    std::shared_ptr<KesdLayoutItem> item(const QString &identifier, const char *sortKey,
                                         const std::shared_ptr<KesdLayoutItem> &parent = nullptr)
    {
        auto row = m_context->insert<KesdLayoutItem>();
        row->setIdentifier(identifier);
        row->setKind(1);
        if (sortKey)
            row->setSortKey(*DecimalNumber::fromString(QString::fromLatin1(sortKey)));
        row->setParent(parent);
        return row;
    }

    std::unique_ptr<KesCoreDataManager> m_manager = makeManager();
    std::shared_ptr<platform::ObjectContext> m_context;
};

TEST_F(KesStoreEntitiesTest, ModelDeclaresTheFiveEntitiesWithMatchingClasses)
{
    const auto model = KesStoreModel::modelNamed(QStringLiteral("Kestrix"));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->version(), KesStoreModel::kSchemaVersion);
    EXPECT_TRUE(model->validate(nullptr));
    EXPECT_FALSE(KesStoreModel::modelNamed(QStringLiteral("Other")));
    QStringList names;
    for (const auto &entity : model->entities())
        names.append(entity.name());
    EXPECT_EQ(names, (QStringList{"Blob", "PackageFile", "Package", "LayoutItem", "OptionValue"}));
    EXPECT_TRUE(std::dynamic_pointer_cast<KesdBlob>(m_context->insertObject(KesdBlob::entityName())));
    EXPECT_TRUE(
        std::dynamic_pointer_cast<KesdPackageFile>(m_context->insertObject(KesdPackageFile::entityName())));
    EXPECT_TRUE(std::dynamic_pointer_cast<KesdPackage>(m_context->insertObject(KesdPackage::entityName())));
    EXPECT_TRUE(
        std::dynamic_pointer_cast<KesdLayoutItem>(m_context->insertObject(KesdLayoutItem::entityName())));
    EXPECT_TRUE(
        std::dynamic_pointer_cast<KesdOptionValue>(m_context->insertObject(KesdOptionValue::entityName())));
    EXPECT_EQ(KesdOptionValue::fetchRequest().entityName(), QStringLiteral("OptionValue"));
}

TEST_F(KesStoreEntitiesTest, NewRowsStartEmptyAndNonCanonical)
{
    auto row = m_context->insert<KesdLayoutItem>();
    EXPECT_EQ(row->kind(), 0);
    EXPECT_FALSE(row->canonical());
    EXPECT_FALSE(row->enabled());
    EXPECT_EQ(row->presentationMode(), 0);
    EXPECT_TRUE(row->sortKey().isNull());
    EXPECT_FALSE(row->trashedAt().isValid());
    for (const QString &text : {row->identifier(), row->providerIdentifier(), row->name(), row->icon(),
                                row->color(), row->optionDigest()})
        EXPECT_TRUE(text.isNull());
    EXPECT_FALSE(row->parent());
    auto package = m_context->insert<KesdPackage>();
    EXPECT_EQ(package->installMethod(), 0);
    EXPECT_EQ(package->sigId(), 0);
    EXPECT_FALSE(package->sigData());
    auto value = m_context->insert<KesdOptionValue>();
    EXPECT_EQ(value->kind(), 0);
    EXPECT_FALSE(value->boolValue());
    EXPECT_TRUE(value->stringValue().isNull());
}

TEST_F(KesStoreEntitiesTest, EveryFieldSurvivesAReopenOfTheFile)
{
    auto manager = makeManager();
    auto context = manager->managedObjectContext();
    const QDateTime trashed = QDateTime::fromMSecsSinceEpoch(1710000000500, Qt::UTC);
    {
        auto folder = context->insert<KesdLayoutItem>();
        folder->setIdentifier(QStringLiteral("folder"));
        folder->setKind(2);
        auto action = context->insert<KesdLayoutItem>();
        action->setIdentifier(QStringLiteral("01hq3s7c8v8m3k2q1b0a9z8y7x"));
        action->setKind(1);
        action->setProviderIdentifier(QStringLiteral("app.kestrix.builtin.copy"));
        action->setName(QStringLiteral("Copy it"));
        action->setIcon(QStringLiteral("symbol:doc"));
        action->setColor(QStringLiteral("blue"));
        action->setEnabled(true);
        action->setCanonical(true);
        action->setOptionDigest(QStringLiteral("abc"));
        action->setPresentationMode(3);
        action->setSortKey(*DecimalNumber::fromString(u"1500.25"));
        action->setTrashedAt(trashed);
        action->setParent(folder);

        auto package = context->insert<KesdPackage>();
        package->setIdentifier(QStringLiteral("com.example.ext"));
        package->setPackageName(QStringLiteral("Example"));
        package->setFileName(QStringLiteral("Example.kxext"));
        package->setDigest(QString(64, QLatin1Char('a')));
        package->setInstallMethod(3);
        package->setSigData(QVariantMap{{QStringLiteral("id"), 7}});
        package->setSigId(7);
        package->setRecordIdentifier(QStringLiteral("01hq3s7c8v8m3k2q1b0a9z8y7y"));
        auto blob = context->insert<KesdBlob>();
        blob->setData(QByteArray("print()"));
        blob->setDigest(QStringLiteral("b1"));
        blob->setSize(7);
        auto file = context->insert<KesdPackageFile>();
        file->setPath(QStringLiteral("bin/run"));
        file->setExecutable(true);
        file->setBlob(blob);
        package->addPackageFile(file);

        auto value = context->insert<KesdOptionValue>();
        value->setIdentifier(QStringLiteral("language"));
        value->setLayoutItemIdentifier(action->identifier());
        value->setKind(2);
        value->setBoolValue(true);
        value->setStringValue(QStringLiteral(""));
        value->setRecordIdentifier(QStringLiteral("01hq3s7c8v8m3k2q1b0a9z8y7z"));
        KesErrorPtr error;
        ASSERT_TRUE(context->save(&error)) << text(error);
    }
    ASSERT_TRUE(manager->reload());
    context = manager->managedObjectContext();

    FetchRequest actions = KesdLayoutItem::fetchRequest();
    actions.setPredicate(StorePredicate::equal("kind", 1));
    auto items = context->fetchObjects<KesdLayoutItem>(actions);
    ASSERT_TRUE(items && items->size() == 1);
    const auto &action = items->constFirst();
    EXPECT_EQ(action->providerIdentifier(), QStringLiteral("app.kestrix.builtin.copy"));
    EXPECT_EQ(action->name(), QStringLiteral("Copy it"));
    EXPECT_EQ(action->icon(), QStringLiteral("symbol:doc"));
    EXPECT_EQ(action->color(), QStringLiteral("blue"));
    EXPECT_TRUE(action->enabled());
    EXPECT_TRUE(action->canonical());
    EXPECT_EQ(action->optionDigest(), QStringLiteral("abc"));
    EXPECT_EQ(action->presentationMode(), 3);
    EXPECT_EQ(action->sortKey().toString(), QStringLiteral("1500.25"));
    EXPECT_EQ(action->trashedAt(), trashed);
    ASSERT_TRUE(action->parent());
    EXPECT_EQ(action->parent()->identifier(), QStringLiteral("folder"));
    EXPECT_EQ(action->parent()->children(), (QList<std::shared_ptr<KesdLayoutItem>>{action}));

    auto packages = context->fetchObjects<KesdPackage>(KesdPackage::fetchRequest());
    ASSERT_TRUE(packages && packages->size() == 1);
    const auto &package = packages->constFirst();
    EXPECT_EQ(package->identifier(), QStringLiteral("com.example.ext"));
    EXPECT_EQ(package->packageName(), QStringLiteral("Example"));
    EXPECT_EQ(package->fileName(), QStringLiteral("Example.kxext"));
    EXPECT_EQ(package->digest(), QString(64, QLatin1Char('a')));
    EXPECT_EQ(package->installMethod(), 3);
    EXPECT_EQ(package->sigData(), (QVariantMap{{QStringLiteral("id"), qint64(7)}}));
    EXPECT_EQ(package->sigId(), 7);
    EXPECT_EQ(package->recordIdentifier(), QStringLiteral("01hq3s7c8v8m3k2q1b0a9z8y7y"));
    const auto files = package->packageFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0]->path(), QStringLiteral("bin/run"));
    EXPECT_TRUE(files[0]->executable());
    EXPECT_EQ(files[0]->package(), package);
    ASSERT_TRUE(files[0]->blob());
    EXPECT_EQ(files[0]->blob()->data(), QByteArray("print()"));
    EXPECT_EQ(files[0]->blob()->digest(), QStringLiteral("b1"));
    EXPECT_EQ(files[0]->blob()->size(), 7);

    auto values = context->fetchObjects<KesdOptionValue>(KesdOptionValue::fetchRequest());
    ASSERT_TRUE(values && values->size() == 1);
    EXPECT_EQ(values->constFirst()->identifier(), QStringLiteral("language"));
    EXPECT_EQ(values->constFirst()->layoutItemIdentifier(), QStringLiteral("01hq3s7c8v8m3k2q1b0a9z8y7x"));
    EXPECT_EQ(values->constFirst()->kind(), 2);
    EXPECT_TRUE(values->constFirst()->boolValue());
    EXPECT_EQ(values->constFirst()->stringValue(), QStringLiteral(""));
    EXPECT_FALSE(values->constFirst()->stringValue().isNull());
}

TEST_F(KesStoreEntitiesTest, DeletingAPackageTakesItsFilesAndLeavesSharedBlobs)
{
    auto blob = m_context->insert<KesdBlob>();
    blob->setDigest(QStringLiteral("shared"));
    std::shared_ptr<KesdPackage> packages[2];
    for (auto &package : packages) {
        package = m_context->insert<KesdPackage>();
        auto file = m_context->insert<KesdPackageFile>();
        file->setPath(QStringLiteral("main.js"));
        file->setBlob(blob);
        package->addPackageFile(file);
    }
    save();
    ASSERT_EQ(blob->packageFiles().size(), 2);

    const auto doomedFiles = packages[0]->packageFiles();
    m_context->deleteObject(packages[0]);
    m_context->processPendingChanges();
    ASSERT_EQ(doomedFiles.size(), 1);
    EXPECT_TRUE(doomedFiles[0]->isDeleted());
    const auto remaining = blob->packageFiles();
    ASSERT_EQ(remaining.size(), 1);
    EXPECT_EQ(remaining[0]->package(), packages[1]);
    save();

    m_context->deleteObject(packages[1]);
    m_context->processPendingChanges();
    EXPECT_TRUE(blob->packageFiles().isEmpty());
    save();
    EXPECT_EQ(m_context->count(KesdPackageFile::fetchRequest()), 0);
    EXPECT_EQ(m_context->count(KesdBlob::fetchRequest()),
              1); // removing unused blobs is the package store's job
}

TEST_F(KesStoreEntitiesTest, LayoutOrderIsSortKeyThenIdentifierOverLiveRows)
{
    auto folder = item(QStringLiteral("f-folder"), "5000");
    item(QStringLiteral("c"), "1000");
    item(QStringLiteral("b"), "1000");
    item(QStringLiteral("a"), "999.99999999999999999999");
    item(QStringLiteral("d"), "0.000001");
    item(QStringLiteral("e"), "20000");
    item(QStringLiteral("in folder"), "1", folder);
    item(QStringLiteral("trashed"), "1")->setTrashedAt(QDateTime::currentDateTimeUtc());
    save();
    // One unsaved row lands in its place too.
    item(QStringLiteral("unsaved"), "1000.5");

    FetchRequest request = KesdLayoutItem::fetchRequest();
    request.setPredicate(StorePredicate::isNil("parent") && StorePredicate::isNil("trashedAt"));
    request.setSortDescriptors({{QStringLiteral("sortKey"), true}, {QStringLiteral("identifier"), true}});
    auto rows = m_context->fetchObjects<KesdLayoutItem>(request);
    ASSERT_TRUE(rows);
    QStringList order;
    for (const auto &row : *rows)
        order.append(row->identifier());
    EXPECT_EQ(order, (QStringList{"d", "a", "b", "c", "unsaved", "f-folder", "e"}));

    // Deleting a folder deletes what lies below it.
    m_context->deleteObject(folder);
    save();
    FetchRequest below = KesdLayoutItem::fetchRequest();
    below.setPredicate(StorePredicate::equal("identifier", QStringLiteral("in folder")));
    EXPECT_EQ(m_context->count(below), 0);
}

TEST_F(KesStoreEntitiesTest, TheNewestOptionRowIsFoundWithUnsavedRows)
{
    const auto add = [&](const QString &recordIdentifier, const QString &text) {
        auto value = m_context->insert<KesdOptionValue>();
        value->setLayoutItemIdentifier(QStringLiteral("action"));
        value->setIdentifier(QStringLiteral("language"));
        value->setKind(1);
        value->setStringValue(text);
        value->setRecordIdentifier(recordIdentifier);
    };
    add(QStringLiteral("01hq0000000000000000000001"), QStringLiteral("en"));
    add(QStringLiteral("01hq0000000000000000000003"), QStringLiteral("fr"));
    add(QStringLiteral("01hq0000000000000000000002"), QStringLiteral("de"));
    save();
    FetchRequest newest = KesdOptionValue::fetchRequest();
    newest.setPredicate(StorePredicate::equal("layoutItemIdentifier", QStringLiteral("action")) &&
                        StorePredicate::equal("identifier", QStringLiteral("language")));
    newest.setSortDescriptors({{QStringLiteral("recordIdentifier"), false}});
    newest.setFetchLimit(1);
    auto rows = m_context->fetchObjects<KesdOptionValue>(newest);
    ASSERT_TRUE(rows && rows->size() == 1);
    EXPECT_EQ(rows->constFirst()->stringValue(), QStringLiteral("fr"));
    add(QStringLiteral("01hq0000000000000000000004"), QStringLiteral("it"));
    rows = m_context->fetchObjects<KesdOptionValue>(newest);
    ASSERT_TRUE(rows && rows->size() == 1);
    EXPECT_EQ(rows->constFirst()->stringValue(), QStringLiteral("it"));
}

} // namespace
