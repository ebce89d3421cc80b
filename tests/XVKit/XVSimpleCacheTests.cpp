#include "XVKit/XVSimpleCache.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

struct Item {
    explicit Item(int v) : value(v) {}
    int value;
};
using ItemPtr = std::shared_ptr<Item>;
using Cache = XVSimpleCache<QString, Item>;

const QString A = QStringLiteral("A");
const QString B = QStringLiteral("B");
const QString C = QStringLiteral("C");

int valueOf(const Cache &cache, const QString &key)
{
    const ItemPtr item = cache.retrieveObjectForKey(key);
    return item ? item->value : -1;
}

TEST(XVSimpleCacheTest, EvictsTheKeyStoredLongestAgo)
{
    Cache cache(2, false);
    cache.cacheObject(std::make_shared<Item>(1), A);
    EXPECT_TRUE(cache.hasSpace());
    cache.cacheObject(std::make_shared<Item>(2), B);
    EXPECT_FALSE(cache.hasSpace());
    cache.cacheObject(std::make_shared<Item>(3), C);
    EXPECT_EQ(cache.keys(), (QList<QString>{B, C}));
    EXPECT_EQ(valueOf(cache, A), -1);
    EXPECT_EQ(valueOf(cache, B), 2);
    EXPECT_EQ(valueOf(cache, C), 3);
    EXPECT_EQ(cache.mapTable().size(), 2);
}

TEST(XVSimpleCacheTest, RestoringAKeyCountsAsNewButRetrievingDoesNot)
{
    Cache cache(2, false);
    cache.cacheObject(std::make_shared<Item>(1), A);
    cache.cacheObject(std::make_shared<Item>(2), B);
    cache.cacheObject(std::make_shared<Item>(10), A);
    cache.cacheObject(std::make_shared<Item>(3), C);
    EXPECT_EQ(cache.keys(), (QList<QString>{A, C}));
    EXPECT_EQ(valueOf(cache, A), 10);
    EXPECT_EQ(valueOf(cache, B), -1);

    // A was stored before C, so using A does not save it.
    EXPECT_EQ(valueOf(cache, A), 10);
    cache.cacheObject(std::make_shared<Item>(4), B);
    EXPECT_EQ(cache.keys(), (QList<QString>{C, B}));
    EXPECT_EQ(valueOf(cache, A), -1);
}

TEST(XVSimpleCacheTest, StoresNothingWithoutCapacityObjectOrKey)
{
    Cache empty(0, false);
    empty.cacheObject(std::make_shared<Item>(1), A);
    EXPECT_EQ(valueOf(empty, A), -1);
    EXPECT_TRUE(empty.keys().isEmpty());
    EXPECT_FALSE(empty.hasSpace());

    Cache cache(2, false);
    cache.cacheObject(nullptr, A);
    cache.cacheObject(std::make_shared<Item>(1), QString());
    EXPECT_TRUE(cache.keys().isEmpty());
    EXPECT_TRUE(cache.mapTable().isEmpty());
    EXPECT_EQ(valueOf(cache, QString()), -1);
}

TEST(XVSimpleCacheTest, StrongCacheKeepsObjectsAliveWeakCacheDoesNot)
{
    Cache strong(2, false);
    Cache weak(2, true);
    EXPECT_FALSE(strong.isWeak());
    EXPECT_TRUE(weak.isWeak());
    EXPECT_EQ(weak.size(), 2u);

    ItemPtr strongItem = std::make_shared<Item>(1);
    ItemPtr weakItem = std::make_shared<Item>(2);
    strong.cacheObject(strongItem, A);
    weak.cacheObject(weakItem, A);
    EXPECT_EQ(weak.retrieveObjectForKey(A), weakItem);
    EXPECT_EQ(weakItem.use_count(), 1);
    strongItem.reset();
    weakItem.reset();
    EXPECT_EQ(valueOf(strong, A), 1);
    EXPECT_EQ(valueOf(weak, A), -1);
}

TEST(XVSimpleCacheTest, ReleasedWeakObjectKeepsItsPlaceUntilEvicted)
{
    Cache cache(2, true);
    ItemPtr first = std::make_shared<Item>(1);
    const ItemPtr second = std::make_shared<Item>(2);
    cache.cacheObject(first, A);
    cache.cacheObject(second, B);
    first.reset();
    EXPECT_EQ(valueOf(cache, A), -1);
    EXPECT_EQ(cache.keys(), (QList<QString>{A, B}));
    EXPECT_FALSE(cache.hasSpace());

    const ItemPtr third = std::make_shared<Item>(3);
    cache.cacheObject(third, C);
    EXPECT_EQ(cache.keys(), (QList<QString>{B, C}));
    EXPECT_EQ(valueOf(cache, B), 2);
    EXPECT_EQ(valueOf(cache, C), 3);
}

TEST(XVSimpleCacheTest, RestoringAReleasedWeakObjectDoesNotListTheKeyTwice)
{
    Cache cache(2, true);
    ItemPtr stale = std::make_shared<Item>(1);
    cache.cacheObject(stale, A);
    stale.reset();

    const ItemPtr fresh = std::make_shared<Item>(2);
    cache.cacheObject(fresh, A);
    EXPECT_EQ(cache.keys(), QList<QString>{A});

    // Were A listed twice, evicting its first copy here would drop the fresh object.
    const ItemPtr other = std::make_shared<Item>(3);
    cache.cacheObject(other, B);
    EXPECT_EQ(cache.keys(), (QList<QString>{A, B}));
    EXPECT_EQ(valueOf(cache, A), 2);
}

TEST(XVSimpleCacheTest, WorksWithIntegerKeys)
{
    XVSimpleCache<quint32, Item> cache(512, false);
    for (quint32 key = 0; key < 600; ++key)
        cache.cacheObject(std::make_shared<Item>(static_cast<int>(key)), key);
    EXPECT_EQ(cache.keys().size(), 512);
    EXPECT_EQ(cache.keys().first(), 88u);
    EXPECT_EQ(cache.retrieveObjectForKey(87), nullptr);
    ASSERT_NE(cache.retrieveObjectForKey(88), nullptr);
    EXPECT_EQ(cache.retrieveObjectForKey(599)->value, 599);
}

} // namespace
