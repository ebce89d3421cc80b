// Icons made from specifier text: blank and unparsable text, unknown prefixes, configuration keys, the
// derived status and specifier, the cache keys and the three caches.

#include "Kes/popup/KesIcon.h"
#include "Kes/shell/core/KesAppInfo.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/XVDefaults.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Checks KesIcon without a server: how text and configuration values become icons, how status,
// mask and fit follow from what has been set, and what the caches keep. Icons often start from
// noIcon() and are then filled in by setters, so one rule can be tried without parsing or
// fetching. The parse, object and bitmap caches are static and outlive a test, and cached objects
// may also be files on disk. The fixture replaces only the defaults and the application info, so
// tests that depend on cache contents use unique payloads or clear the caches first.
class KesIconTest : public ::testing::Test {
protected:
    // New in-memory defaults for each test keep the user's settings out, and keep a switch such as
    // DisableIconCache from reaching the next test.
    void SetUp() override
    {
        KesAppInfo::registerProviderClass();
        HVAppInfo::resetForTesting();
        XVDefaults::setDefaultsForTesting(std::make_shared<platform::UserDefaults>(
            std::make_shared<platform::MemoryDefaultsPersistence>()));
    }
    void TearDown() override
    {
        XVDefaults::setDefaultsForTesting(nullptr);
        HVAppInfo::resetForTesting();
    }
};

TEST_F(KesIconTest, BlankOrNonStringSpecifiersGiveNoIcon)
{
    // The list holds a good specifier and is still refused: only a string counts, and nothing is
    // converted.
    for (const QVariant &value : {QVariant(QStringLiteral("   \n\t ")), QVariant(), QVariant(42),
                                  QVariant(QStringList{QStringLiteral("symbol:star")})}) {
        SCOPED_TRACE(value.toString().toStdString());
        const KesIcon::Ptr icon = KesIcon::icon(value);
        // No icon is an object with status None, not a null pointer, so callers can read its
        // properties.
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->status(), KesIconStatus::None);
        EXPECT_TRUE(icon->isNoIcon());
        EXPECT_FALSE(icon->specifier().has_value());
        EXPECT_EQ(icon->scale(), 100);
        EXPECT_TRUE(icon->cacheToDisk());
    }
}

TEST_F(KesIconTest, UnknownPrefixAndUnparsableTextFailWithCodeOne)
{
    // The circle modifier parses, but specifier() leaves it out and it has no effect, because the
    // prefix after it is unknown.
    const KesIcon::Ptr unknown = KesIcon::icon(QStringLiteral("circle nosuchkind:a b"));
    EXPECT_EQ(unknown->status(), KesIconStatus::Failed);
    EXPECT_EQ(unknown->errorCode(), KesIconErrorInvalidSpecifier);
    EXPECT_EQ(unknown->specifier(), QStringLiteral("nosuchkind:a b"));
    EXPECT_TRUE(unknown->shape().isEmpty()) << "modifiers are not applied without a kind";

    // Without a prefix the whole text is kept as the specifier, so it can still be reported, and
    // there is no payload.
    const KesIcon::Ptr unparsable = KesIcon::icon(QStringLiteral("just words"));
    EXPECT_EQ(unparsable->errorCode(), KesIconErrorInvalidSpecifier);
    EXPECT_EQ(unparsable->specifier(), QStringLiteral("just words"));
    EXPECT_FALSE(unparsable->specifierPayload().has_value());

    // The payload alone is 3,145,728 characters. A known prefix does not help; the text is refused
    // as invalid because of its length.
    const KesIcon::Ptr tooLong =
        KesIcon::icon(QStringLiteral("svg:") + QString(3 * 1024 * 1024, QLatin1Char('x')));
    EXPECT_EQ(tooLong->errorCode(), KesIconErrorInvalidSpecifier);
}

TEST_F(KesIconTest, ConfigIconKey)
{
    using Map = QVariantMap;
    // Two results to keep apart: false, 0 and null say "no icon" and give an icon object without
    // an image, while a missing key, true or a list gives a null pointer, meaning that the key
    // decides nothing.
    EXPECT_TRUE(KesIcon::iconFromConfig(Map{{QStringLiteral("icon"), false}})->isNoIcon());
    EXPECT_TRUE(KesIcon::iconFromConfig(Map{{QStringLiteral("icon"), 0}})->isNoIcon());
    EXPECT_TRUE(
        KesIcon::iconFromConfig(Map{{QStringLiteral("icon"), QVariant::fromValue(nullptr)}})->isNoIcon());
    EXPECT_FALSE(KesIcon::iconFromConfig(Map{}));
    EXPECT_FALSE(KesIcon::iconFromConfig(Map{{QStringLiteral("icon"), true}}));
    EXPECT_FALSE(KesIcon::iconFromConfig(Map{{QStringLiteral("icon"), QVariantList{}}}));
    // Text with an unknown prefix still gives an object, whose specifier is kept.
    const KesIcon::Ptr fromText =
        KesIcon::iconFromConfig(Map{{QStringLiteral("icon"), QStringLiteral("zz:q")}});
    ASSERT_TRUE(fromText);
    EXPECT_EQ(fromText->specifier(), QStringLiteral("zz:q"));
}

TEST_F(KesIconTest, SpecifierStatusAndDerivedFlags)
{
    const KesIcon::Ptr icon = KesIcon::noIcon();
    // With a null payload the specifier is the prefix alone, with no colon after it.
    icon->setSpecifierPrefix(QStringLiteral("symbol"));
    icon->setSpecifierPayload(QString());
    EXPECT_EQ(icon->specifier(), QStringLiteral("symbol"));

    // mask() is worked out from two inputs. With preserveColor unset it is the opposite of the
    // intrinsic colour flag; once preserveColor is set, that alone decides: false gives a mask
    // even for intrinsic colour, true gives none.
    EXPECT_TRUE(icon->mask());
    icon->setIntrinsicColor(true);
    EXPECT_FALSE(icon->mask());
    icon->setModifier(QStringLiteral("preserveColor"), false);
    EXPECT_TRUE(icon->mask()) << "preserve-colour overrides intrinsic colour";
    icon->setIntrinsicColor(false);
    icon->setModifier(QStringLiteral("preserveColor"), true);
    EXPECT_FALSE(icon->mask());
    EXPECT_TRUE(icon->fit());
    icon->setModifier(QStringLiteral("preserveAspect"), true);
    EXPECT_FALSE(icon->fit());
    // An unknown name and a value of the wrong type are both refused with false. The text "80" is
    // not turned into a number for scale.
    EXPECT_FALSE(icon->setModifier(QStringLiteral("noSuchThing"), 1));
    EXPECT_FALSE(icon->setModifier(QStringLiteral("scale"), QStringLiteral("80")));

    // Status is derived, not stored by the caller. The icon stays marked as async throughout, yet
    // an error outranks loading, and a base image outranks both.
    icon->setIsAsync(true);
    EXPECT_EQ(icon->status(), KesIconStatus::Loading);
    icon->failWithErrorCode(KesIconErrorTimedOut);
    EXPECT_EQ(icon->status(), KesIconStatus::Failed);
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    icon->setBaseImage(image);
    EXPECT_EQ(icon->status(), KesIconStatus::Ready);
    EXPECT_EQ(icon->baseImageSize(), QSizeF(4, 4));
    // The payload set above is null, so nothing is printed between its colon and the comma. Only
    // the beginning is compared.
    EXPECT_TRUE(icon->description().startsWith(
        QStringLiteral("prefix: symbol, payload: , preserveColor: YES, preserveAspect: YES, shape: none")))
        << icon->description().toStdString();
}

TEST_F(KesIconTest, ErrorMessages)
{
    EXPECT_EQ(KesIconErrorMessage(1), QStringLiteral("Invalid icon specifier"));
    EXPECT_EQ(KesIconErrorMessage(2), QStringLiteral("Icon not found"));
    EXPECT_EQ(KesIconErrorMessage(3), QStringLiteral("Error downloading icon"));
    EXPECT_EQ(KesIconErrorMessage(4), QStringLiteral("Error decoding icon"));
    EXPECT_EQ(KesIconErrorMessage(5), QStringLiteral("Error rendering icon"));
    EXPECT_EQ(KesIconErrorMessage(6), QStringLiteral("Icon timed out"));
    // Codes outside 1 to 6 share one general message.
    EXPECT_EQ(KesIconErrorMessage(0), QStringLiteral("Icon error"));
    EXPECT_EQ(KesIconErrorMessage(99), QStringLiteral("Icon error"));
}

TEST_F(KesIconTest, GoldenCacheKeys)
{
    // Exact values are fixed here because the key is also the file name in the disk cache. If the
    // way it is made changed, files written earlier would no longer be found.
    EXPECT_EQ(KesIcon::cacheKeyForPrefix(QStringLiteral("iconify"), QStringLiteral("mdi:home")),
              QStringLiteral("iconify_tFg9HcfrXtVPYT87"));
    // A null payload still gets a full key, not a bare prefix.
    EXPECT_EQ(KesIcon::cacheKeyForPrefix(QStringLiteral("https"), QString()),
              QStringLiteral("https_s9UQ7wQnXKjmmOWz"));
    EXPECT_TRUE(KesIcon::cacheUrlForKey(QStringLiteral("k"))
                    .toLocalFile()
                    .endsWith(QStringLiteral("/IconCache/k.json")));
}

TEST_F(KesIconTest, ProviderImagesLiveInTheBitmapCacheAndComeBackAfterEviction)
{
    // The provider refers to this counter and is kept by the icon for later calls, so the counter
    // is declared before the icon and outlives it.
    int calls = 0;
    const auto provider = [&calls] {
        ++calls;
        QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        return image;
    };
    const KesIcon::Ptr a = KesIcon::noIcon();
    // A null image is refused even when a provider comes with it, and the provider is not called:
    // the count is still 1 after the next call.
    EXPECT_FALSE(a->setBaseImage(QImage(), provider));
    EXPECT_EQ(a->status(), KesIconStatus::None);
    ASSERT_TRUE(a->setBaseImageFromProvider(provider));
    EXPECT_EQ(calls, 1);
    // This lookup never calls the provider, so it can tell whether the bitmap is cached without
    // bringing it back.
    EXPECT_FALSE(a->cachedBaseImageIfPresent().isNull());
    EXPECT_EQ(a->baseImage().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(calls, 1) << "a cached bitmap is not remade";

    // Flood the bitmap cache with another icon's large bitmaps until a's entry is evicted.
    std::vector<KesIcon::Ptr> hogs;
    // (Looking a's entry up in between would keep it the most recently used.)
    for (int i = 0; i < 8; ++i) {
        // The icons are held in the vector because destroying one removes its bitmap. At 4 bytes a
        // pixel each bitmap is 4 MiB, 32 MiB for all eight.
        hogs.push_back(KesIcon::noIcon());
        hogs.back()->setBaseImageFromProvider([] { return QImage(1024, 1024, QImage::Format_ARGB32); });
    }
    // The eviction must really have happened, or the next two lines would not show a remake.
    ASSERT_TRUE(a->cachedBaseImageIfPresent().isNull());
    EXPECT_LE(KesIcon::bitmapCacheTotalCost(), KesIcon::kBitmapCacheCostLimit);
    // With the entry gone, baseImage() calls the provider a second time.
    EXPECT_FALSE(a->baseImage().isNull());
    EXPECT_EQ(calls, 2);
    hogs.clear();
    EXPECT_LT(KesIcon::bitmapCacheTotalCost(), 1024 * 1024) << "destroyed icons leave the cache";
}

TEST_F(KesIconTest, SourceObjectsInMemoryAndOnDisk)
{
    // Files in the disk cache outlast the run, so the time in the payload keeps an earlier run's
    // file from answering.
    const QString payload = QStringLiteral("set:name-%1").arg(QDateTime::currentMSecsSinceEpoch());
    const QVariantMap object{{QStringLiteral("prefix"), QStringLiteral("set")}, {QStringLiteral("n"), 3}};
    const KesIcon::Ptr writer = KesIcon::noIcon();
    writer->cacheObject(object, QStringLiteral("iconify"), payload);
    EXPECT_EQ(writer->cachedObjectForPrefix(QStringLiteral("iconify"), payload).toMap(), object);
    const QString file = KesIcon::cacheUrlForPrefix(QStringLiteral("iconify"), payload).toLocalFile();
    ASSERT_TRUE(QFileInfo(file).isFile());

    // A file on disk alone is read back; a corrupt one is refused.
    const QString other = payload + QStringLiteral("-disk");
    // Writes the file without touching the memory cache, so the lookup below has to read the disk.
    ASSERT_TRUE(KesIcon::writeObjectToDiskForKey(
        object, KesIcon::cacheKeyForPrefix(QStringLiteral("iconify"), other)));
    EXPECT_EQ(writer->cachedObjectForPrefix(QStringLiteral("iconify"), other).toMap(), object);
    const QString corrupt = payload + QStringLiteral("-bad");
    // QFile does not create folders; the cache folder exists by now because of the writes above.
    QFile bad(KesIcon::cacheUrlForPrefix(QStringLiteral("iconify"), corrupt).toLocalFile());
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{not json");
    bad.close();
    EXPECT_FALSE(writer->cachedObjectForPrefix(QStringLiteral("iconify"), corrupt).isValid());

    // Without disk caching the object stays in memory until persisted.
    const QString later = payload + QStringLiteral("-later");
    const KesIcon::Ptr browse = KesIcon::noIcon();
    browse->setCacheToDisk(false);
    // persistToDiskCache() takes no key, so the icon's own prefix and payload must match those the
    // object is cached under.
    browse->setSpecifierPrefix(QStringLiteral("iconify"));
    browse->setSpecifierPayload(later);
    browse->cacheObject(object, QStringLiteral("iconify"), later);
    const QString laterFile = KesIcon::cacheUrlForPrefix(QStringLiteral("iconify"), later).toLocalFile();
    EXPECT_FALSE(QFileInfo::exists(laterFile));
    browse->persistToDiskCache();
    EXPECT_TRUE(QFileInfo::exists(laterFile));

    // DisableIconCache stops writing but not reading.
    XVDefaults::defaults().setBool(true, QStringLiteral("DisableIconCache"));
    const QString off = payload + QStringLiteral("-off");
    // With the switch on, the object is not even kept in memory, as the lookup for it shows. The
    // one cached earlier is still found.
    writer->cacheObject(object, QStringLiteral("iconify"), off);
    EXPECT_FALSE(writer->cachedObjectForPrefix(QStringLiteral("iconify"), off).isValid());
    EXPECT_EQ(writer->cachedObjectForPrefix(QStringLiteral("iconify"), payload).toMap(), object);
}

TEST_F(KesIconTest, CachesAreBoundedInBytesToo)
{
    // Earlier tests leave entries in the static caches, and the counts below need an empty start.
    KesIcon::clearCachesForTesting();
    // Large fetched sources share a byte budget: a thousand of 1 MiB would otherwise be a gigabyte.
    const KesIcon::Ptr writer = KesIcon::noIcon();
    // Keeps forty objects of about 1 MiB each off the disk.
    writer->setCacheToDisk(false);
    const QVariantMap large{{QStringLiteral("body"), QString(1024 * 1024, QLatin1Char('A'))}};
    for (int i = 0; i < 40; ++i)
        writer->cacheObject(large, QStringLiteral("https"), QStringLiteral("large-%1").arg(i));
    // The budget is the entry limit times the bytes allowed per entry; the extra 1 MiB leaves room
    // for one large entry beyond it.
    EXPECT_LE(KesIcon::memoryCacheCount() * 1024LL * 1024,
              KesIcon::kMemoryCacheCountLimit * KesIcon::kMemoryCacheBytesPerEntry + 1024 * 1024);
    // The newest entry must survive, so room is made by dropping older ones and not by refusing
    // new ones.
    EXPECT_TRUE(writer->cachedObjectForPrefix(QStringLiteral("https"), QStringLiteral("large-39")).isValid());
    // Small ones still count once each.
    for (int i = 0; i < 1200; ++i)
        writer->cacheObject(QVariantMap{{QStringLiteral("n"), i}}, QStringLiteral("iconify"),
                            QStringLiteral("small-%1").arg(i));
    // An equality, not a bound: small entries must be able to fill the cache right up to its count
    // limit.
    EXPECT_EQ(KesIcon::memoryCacheCount(), KesIcon::kMemoryCacheCountLimit);

    // A long specifier's parse answer is not kept.
    KesIcon::icon(QStringLiteral("symbol:star"));
    const int parsed = KesIcon::parseCacheCount();
    // In a full cache the count would stay the same even if the long text were stored in place of
    // another entry, so there must be room left for the check to mean anything.
    ASSERT_LT(parsed, KesIcon::kParseCacheCountLimit);
    // The padding alone is as long as the limit, so the whole text is over it. The time at the end
    // makes it a text that has not been parsed before.
    const QString longSpecifier = QStringLiteral("svg:<svg xmlns=\"http://www.w3.org/2000/svg\"/>") +
                                  QString(KesIcon::kParseCacheMaxSpecifierLength, QLatin1Char(' ')) +
                                  QString::number(QDateTime::currentMSecsSinceEpoch());
    KesIcon::icon(longSpecifier);
    EXPECT_EQ(KesIcon::parseCacheCount(), parsed);
}

} // namespace
