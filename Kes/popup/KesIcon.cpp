/*
 * Builds icons from textual specifiers, caches what they were made from, and renders them at a
 * requested height and colour. A specifier is standardized by the script engine into prefix,
 * payload and modifiers; the prefix picks the icon kind, which then supplies a base image at once
 * or later. Three process-wide caches, each with its own mutex, hold parse results, fetched
 * sources and decoded bitmaps, and sources can also live on disk as JSON. An icon's own state is
 * guarded by m_mutex, which is released before a cache is touched, a provider is run or a
 * notification is posted. Rendering goes from status to base image, then shape and strike, then
 * tint.
 */
#include "Kes/popup/KesIcon.h"

#include "Kes/extensions/KesTransform.h"
#include "Kes/popup/KesIconKinds.h"
#include "Kes/popup/KesIconNotifier.h"
#include "Kes/runtime/KesJSHelper.h"
#include "XVKit/HVFolders.h"
#include "XVKit/XVDataEncoding.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDigest.h"
#include "XVKit/XVDrawing.h"
#include "XVKit/XVLog.h"

#include <QCache>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QUuid>

namespace {

const QString kTamberModule = QStringLiteral("@harrowind/tamber");
// A cached disk file is read back only up to this size: the cache folder is ours, but a runaway or
// planted file must not be slurped whole.
constexpr qint64 kMaxDiskCacheFileBytes = 8 * 1024 * 1024;
// Specifiers beyond this size are refused before they reach the script engine.
constexpr qsizetype kMaxSpecifierLength = 2 * 1024 * 1024;

// Decoded bitmaps, costed in bytes and keyed per icon. Even a lookup needs the mutex, because
// QCache reorders its entries on object().
struct BitmapCache {
    QMutex mutex;
    QCache<QString, QImage> cache{static_cast<qsizetype>(KesIcon::kBitmapCacheCostLimit)};
};

BitmapCache &bitmapCache()
{
    // Never deleted on purpose of lifetime: icons held in function statics, such as the
    // placeholders, are destroyed at process exit and their destructor still locks this mutex.
    static BitmapCache *cache = new BitmapCache;
    return *cache;
}

// Fetched sources, keyed by prefix and hashed payload, so icons with the same specifier share
// them.
struct MemoryCache {
    QMutex mutex;
    QCache<QString, QVariant> cache{KesIcon::kMemoryCacheCountLimit};
};

MemoryCache &memoryCache()
{
    static MemoryCache *cache = new MemoryCache;
    return *cache;
}

// Answers of the standardizer. Each entry costs 1, so the limit is a plain count of entries.
struct ParseCache {
    QMutex mutex;
    QCache<QString, QVariantMap> cache{KesIcon::kParseCacheCountLimit};
};

ParseCache &parseCache()
{
    static ParseCache *cache = new ParseCache;
    return *cache;
}

// The memory cache's cost of a fetched source.
qsizetype sourceCost(const QVariant &object)
{
    // The compact JSON size stands for the memory used. Integer division makes a source smaller
    // than kMemoryCacheBytesPerEntry cost 1, and one of two and a half times that size cost 3, so
    // large sources push out several small ones.
    const qint64 bytes = QJsonDocument::fromVariant(object).toJson(QJsonDocument::Compact).size();
    return static_cast<qsizetype>(1 + bytes / KesIcon::kMemoryCacheBytesPerEntry);
}

void storeSource(const QString &key, const QVariant &object)
{
    // The cost is computed before locking, so that serializing a large source does not hold up
    // other threads.
    const qsizetype cost = sourceCost(object);
    MemoryCache &mc = memoryCache();
    QMutexLocker lock(&mc.mutex);
    // One dearer than the whole budget is refused by QCache (it stays on disk only).
    mc.cache.insert(key, new QVariant(object), cost);
}

void storeBitmap(const QString &key, const QImage &image)
{
    const qint64 cost = KesIcon::costOfImage(image);
    BitmapCache &bc = bitmapCache();
    QMutexLocker lock(&bc.mutex);
    // QCache refuses (and deletes) an object dearer than the whole budget; the provider remakes it.
    bc.cache.insert(key, new QImage(image), static_cast<qsizetype>(std::max<qint64>(cost, 1)));
}

QImage bitmapForKey(const QString &key)
{
    if (key.isEmpty())
        return {};
    BitmapCache &bc = bitmapCache();
    QMutexLocker lock(&bc.mutex);
    // The pointer is valid only under the lock, since another thread's insert may evict the entry.
    // The returned QImage is an implicitly shared copy that outlives an eviction.
    const QImage *image = bc.cache.object(key);
    return image ? *image : QImage();
}

bool iconCacheDisabled()
{
    return XVDefaults::defaults().boolForKey(QStringLiteral("DisableIconCache"));
}

std::optional<QVariantMap> standardize(const QString &specifier, const QVariantMap &source)
{
    // QVariantMap iterates in key order, so equal modifiers give the same JSON and the same key
    // whatever order they were inserted in. The control character separates the specifier from the
    // JSON.
    const QString key = specifier + QChar(0x1f) +
                        QString::fromUtf8(QJsonDocument::fromVariant(source).toJson(QJsonDocument::Compact));
    ParseCache &pc = parseCache();
    {
        // The lock covers only the lookup, not the engine call below. Two threads may therefore
        // both miss and parse the same specifier; the later insert simply replaces the earlier
        // one.
        QMutexLocker lock(&pc.mutex);
        if (const QVariantMap *hit = pc.cache.object(key))
            return *hit;
    }
    std::optional<QVariantMap> answer;
    // An overlong specifier gets an answer shaped like the engine's own refusal, so icon() handles
    // both alike.
    if (specifier.size() > kMaxSpecifierLength)
        answer = QVariantMap{{QStringLiteral("ok"), false},
                             {QStringLiteral("error"), QStringLiteral("The icon specifier is too long")}};
    else
        answer = KesJSHelper::callDictionaryFunction(QStringLiteral("standardizeIcon"), kTamberModule,
                                                     {specifier, source});
    if (!answer)
        return std::nullopt; // engine failure: not cached, a later call may succeed
    // Huge payloads are not worth keeping: their icons hold the payload anyway.
    if (specifier.size() <= KesIcon::kParseCacheMaxSpecifierLength) {
        // Refusals (ok false) are kept as well as successes, so a bad specifier that is asked for
        // repeatedly reaches the engine once while its entry lasts.
        QMutexLocker lock(&pc.mutex);
        pc.cache.insert(key, new QVariantMap(*answer), 1);
    }
    return answer;
}

// Booleans count as numbers here, but numeric text does not: true and 1 pass, "1" fails. Modifier
// values and the engine's ok flag are both judged by this rule.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

QString onOff(bool value)
{
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

} // namespace

std::optional<QVariantMap> KesIcon::standardizeSpecifier(const QString &specifier,
                                                         const QVariantMap &modifierSource)
{
    return standardize(specifier, modifierSource);
}

QString KesIconErrorMessage(qint64 code)
{
    switch (code) {
    case KesIconErrorInvalidSpecifier:
        return QCoreApplication::translate("KesIcon", "Invalid icon specifier");
    case KesIconErrorNotFound:
        return QCoreApplication::translate("KesIcon", "Icon not found");
    case KesIconErrorDownload:
        return QCoreApplication::translate("KesIcon", "Error downloading icon");
    case KesIconErrorDecode:
        return QCoreApplication::translate("KesIcon", "Error decoding icon");
    case KesIconErrorRender:
        return QCoreApplication::translate("KesIcon", "Error rendering icon");
    case KesIconErrorTimedOut:
        return QCoreApplication::translate("KesIcon", "Icon timed out");
    default:
        return QCoreApplication::translate("KesIcon", "Icon error");
    }
}

KesIcon::KesIcon() = default;

// The key is unique to this icon, so nobody else can need the bitmap once the icon is gone.
// Sources and parse results stay, because other icons may share them.
KesIcon::~KesIcon()
{
    if (m_baseImageCacheKey.isEmpty())
        return;
    BitmapCache &bc = bitmapCache();
    QMutexLocker lock(&bc.mutex);
    bc.cache.remove(m_baseImageCacheKey);
}

// Returns a fresh object at each call, so callers may set properties or an error on it without
// affecting another icon. Untouched, its status is None and it renders as a null image.
KesIcon::Ptr KesIcon::noIcon()
{
    return std::make_shared<KesIcon>();
}

KesIcon::Ptr KesIcon::icon(const QVariant &specifier)
{
    return icon(specifier, {}, true);
}

// Like icon(), but the source is kept in memory only; persistToDiskCache can write it out later if
// the icon is to be kept.
KesIcon::Ptr KesIcon::browseIcon(const QVariant &specifier)
{
    return icon(specifier, {}, false);
}

KesIcon::Ptr KesIcon::icon(const QVariant &specifier, const QVariantMap &modifierSource, bool cacheToDisk)
{
    return icon(specifier, modifierSource, nullptr, cacheToDisk);
}

KesIcon::Ptr KesIcon::icon(const QVariant &specifier, const QVariantMap &modifierSource,
                           const LoadingExtension &loadingExtension, bool cacheToDisk)
{
    // Two outcomes are kept apart: no text at all gives an empty icon that draws nothing, while
    // text the standardizer refuses gives a failed icon that draws the failure placeholder.
    if (specifier.typeId() != QMetaType::QString)
        return noIcon();
    const QString text = specifier.toString();
    if (text.trimmed().isEmpty())
        return noIcon();
    // Callers may pass a whole config as the modifier source. Only strings and numbers go on,
    // which keeps nested lists and maps out of both the engine call and the parse cache key.
    QVariantMap source;
    for (auto it = modifierSource.constBegin(); it != modifierSource.constEnd(); ++it) {
        if (it.value().typeId() == QMetaType::QString || isNumber(it.value()))
            source.insert(it.key(), it.value());
    }
    const std::optional<QVariantMap> answer = standardize(text, source);
    // Without an answer, ok stays an invalid variant and fails the test, and the log then takes
    // its text from the engine's last error instead of the answer.
    const QVariant ok = answer ? answer->value(QStringLiteral("ok")) : QVariant();
    if (isNumber(ok) && ok.toBool())
        return iconWithComponents(answer->value(QStringLiteral("result")), loadingExtension, cacheToDisk);
    XVLogError(QStringLiteral("Error standardizing icon: %@"),
               answer ? answer->value(QStringLiteral("error")).toString() : KesJSHelper::lastError());
    return invalidSpecifierIconWithSpecifier(text);
}

// A null pointer means the config does not decide about an icon; an empty icon means it asks for
// none. So a missing key or the value true gives nullptr, null, false or 0 gives noIcon(), and a
// string is parsed with the rest of the config as its modifiers.
KesIcon::Ptr KesIcon::iconFromConfig(const QVariantMap &config, const LoadingExtension &loadingExtension)
{
    const auto it = config.constFind(QStringLiteral("icon"));
    if (it == config.constEnd())
        return nullptr;
    const QVariant value = it.value();
    // A null variant that is typed as a string goes on to icon(), where blank text ends as an
    // empty icon too.
    if (value.isNull() && value.typeId() != QMetaType::QString)
        return noIcon();
    if (value.typeId() == QMetaType::QString)
        return icon(value, config, loadingExtension, true);
    if (isNumber(value) && !value.toBool())
        return noIcon();
    return nullptr;
}

KesIcon::Ptr KesIcon::iconWithComponents(const QVariant &components, bool cacheToDisk)
{
    return iconWithComponents(components, nullptr, cacheToDisk);
}

KesIcon::Ptr KesIcon::iconWithComponents(const QVariant &components, const LoadingExtension &loadingExtension,
                                         bool cacheToDisk)
{
    if (components.typeId() != QMetaType::QVariantMap)
        return noIcon();
    const QVariantMap map = components.toMap();
    const QVariant prefix = map.value(QStringLiteral("prefix"));
    const QVariant payload = map.value(QStringLiteral("payload"));
    const QVariant modifiers = map.value(QStringLiteral("modifiers"));
    if (prefix.typeId() != QMetaType::QString || payload.typeId() != QMetaType::QString ||
        modifiers.typeId() != QMetaType::QVariantMap)
        return noIcon();
    // For an unknown prefix the icon still gets its prefix and payload, so specifier() can tell
    // which one failed.
    Ptr made = makeForPrefix(prefix.toString());
    if (!made) {
        made = noIcon();
        made->setSpecifierPrefix(prefix.toString());
        made->setSpecifierPayload(payload.toString());
        made->failWithErrorCode(KesIconErrorInvalidSpecifier);
        return made;
    }
    const QVariantMap mods = modifiers.toMap();
    // The result of setModifier is ignored: an unknown name or a value of the wrong type leaves
    // the default in place and does not spoil the icon.
    for (auto it = mods.constBegin(); it != mods.constEnd(); ++it)
        made->setModifier(KesTransform::camelCase(it.key()), it.value());
    made->setSpecifierPrefix(prefix.toString());
    made->setSpecifierPayload(payload.toString());
    // All properties must be set before the update call, which may finish at once. A web icon
    // found in the cache, for instance, runs through cacheObject inside that call and reads
    // cacheToDisk() there.
    made->setCacheToDisk(cacheToDisk);
    made->updateWithPrefixPayload(prefix.toString(), payload.toString(), loadingExtension);
    return made;
}

// The whole text goes into the prefix and the payload stays unset, so specifier() returns exactly
// the text that was refused.
KesIcon::Ptr KesIcon::invalidSpecifierIconWithSpecifier(const QString &specifier)
{
    Ptr made = noIcon();
    made->setSpecifierPrefix(specifier);
    made->failWithErrorCode(KesIconErrorInvalidSpecifier);
    return made;
}

KesIcon::Ptr KesIcon::makeForPrefix(const QString &prefix)
{
    Ptr found;
    for (const KesIconKind &kind : KesIconKinds::table()) {
        if (kind.prefixes().contains(prefix))
            found = kind.make(); // a later kind answering the same prefix wins
    }
    return found;
}

QStringList KesIcon::prefixes() const
{
    return {};
}

// A kind overrides whichever overload it needs. This one drops the loading extension and forwards,
// so kinds that have no use for it implement only the two-argument form.
void KesIcon::updateWithPrefixPayload(const QString &prefix, const QString &payload, const LoadingExtension &)
{
    updateWithPrefixPayload(prefix, payload);
}

// A kind that overrides neither overload keeps no image and no error, which status() reports as
// None.
void KesIcon::updateWithPrefixPayload(const QString &, const QString &) {}

// Caches ---------------------------------------------------------------------------------------------------

QString KesIcon::cacheKeyForPrefix(const QString &prefix, const QString &identifier)
{
    // The text is hashed as little-endian UTF-16 behind a byte order mark, built byte by byte so
    // that the key does not depend on the machine's byte order. "A" becomes ff fe 41 00. Changing
    // this encoding would orphan the files already on disk.
    QByteArray utf16("\xff\xfe", 2);
    for (const QChar c : identifier) {
        const char16_t unit = c.unicode();
        utf16.append(static_cast<char>(unit & 0xff));
        utf16.append(static_cast<char>(unit >> 8));
    }
    const QString digest = XVDataEncoding::xv_base64StringWithOptions(
        XVSHA256(utf16), XVDataEncoding::Base64URLSafe | XVDataEncoding::Base64NoPadding);
    // Sixteen base64 characters carry 96 bits of the digest. The URL-safe alphabet has no slash,
    // so this part can be used in a file name as it is.
    return prefix + QLatin1Char('_') + digest.left(16);
}

QUrl KesIcon::cacheUrlForKey(const QString &key)
{
    const QUrl folder = HVFolders::cachesSubDirWithPathComponents({QStringLiteral("IconCache")});
    return QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(key + QStringLiteral(".json")));
}

QUrl KesIcon::cacheUrlForPrefix(const QString &prefix, const QString &identifier)
{
    return cacheUrlForKey(cacheKeyForPrefix(prefix, identifier));
}

bool KesIcon::writeObjectToDiskForKey(const QVariant &object, const QString &key)
{
    const QUrl url = cacheUrlForKey(key);
    // QSaveFile writes to a temporary file and renames it in commit(), so a reader never meets a
    // half-written entry, and a failed write leaves the previous file in place.
    QSaveFile file(url.toLocalFile());
    const QByteArray json = QJsonDocument::fromVariant(object).toJson(QJsonDocument::Indented);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
        XVLogError(QStringLiteral("Error writing cache file '%@' (%@)"), url.toString(), file.errorString());
        return false;
    }
    return true;
}

qint64 KesIcon::costOfImage(const QImage &image)
{
    if (image.isNull())
        return 0;
    // Bytes of pixel data, including row padding: a 200 by 100 image with 32 bits per pixel costs
    // 800 * 100 = 80000. Widening before the multiplication keeps large images from overflowing an
    // int.
    return static_cast<qint64>(image.bytesPerLine()) * image.height();
}

int KesIcon::memoryCacheCount()
{
    MemoryCache &mc = memoryCache();
    QMutexLocker lock(&mc.mutex);
    return static_cast<int>(mc.cache.size());
}

int KesIcon::parseCacheCount()
{
    ParseCache &pc = parseCache();
    QMutexLocker lock(&pc.mutex);
    return static_cast<int>(pc.cache.size());
}

qint64 KesIcon::bitmapCacheTotalCost()
{
    BitmapCache &bc = bitmapCache();
    QMutexLocker lock(&bc.mutex);
    return bc.cache.totalCost();
}

// Empties the parse cache, the source cache and the folder on disk, holding one lock at a time.
// Bitmaps are left alone: they belong to living icons, which remove them in their destructor.
void KesIcon::clearCachesForTesting()
{
    {
        ParseCache &pc = parseCache();
        QMutexLocker lock(&pc.mutex);
        pc.cache.clear();
    }
    {
        MemoryCache &mc = memoryCache();
        QMutexLocker lock(&mc.mutex);
        mc.cache.clear();
    }
    const QUrl folder = HVFolders::cachesSubDirWithPathComponents({QStringLiteral("IconCache")});
    QDir dir(folder.toLocalFile());
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files))
        dir.remove(name);
}

// DisableIconCache stops the store in memory and on disk alike; cacheToDisk() decides only about
// the file.
void KesIcon::cacheObject(const QVariant &object, const QString &prefix, const QString &identifier)
{
    if (iconCacheDisabled())
        return;
    const QString key = cacheKeyForPrefix(prefix, identifier);
    storeSource(key, object);
    if (cacheToDisk())
        writeObjectToDiskForKey(object, key);
}

// Looks in memory, then on disk, and puts a disk hit back into memory. An invalid variant means a
// miss; an oversized, unreadable or malformed file is logged and counts as one too, so callers
// just obtain the source afresh.
QVariant KesIcon::cachedObjectForPrefix(const QString &prefix, const QString &identifier) const
{
    const QString key = cacheKeyForPrefix(prefix, identifier);
    {
        MemoryCache &mc = memoryCache();
        QMutexLocker lock(&mc.mutex);
        if (const QVariant *hit = mc.cache.object(key))
            return *hit;
    }
    // The memory lock has been released by now, so slow file access does not block other icons.
    const QUrl url = cacheUrlForKey(key);
    const QFileInfo info(url.toLocalFile());
    if (!info.exists() || !info.isFile())
        return {};
    QFile file(info.filePath());
    if (info.size() > kMaxDiskCacheFileBytes) {
        XVLogError(QStringLiteral("Error reading cache file '%@' (%@)"), url.toString(),
                   QStringLiteral("file too large"));
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        XVLogError(QStringLiteral("Error reading cache file '%@' (%@)"), url.toString(), file.errorString());
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (doc.isNull()) {
        XVLogError(QStringLiteral("Error reading cache file '%@' (%@)"), url.toString(), error.errorString());
        return {};
    }
    const QVariant object = doc.toVariant();
    storeSource(key, object);
    return object;
}

// Writes out the source that memory holds under this icon's own prefix and payload. If the entry
// was evicted or never stored, nothing happens.
void KesIcon::persistToDiskCache()
{
    const QString prefix = specifierPrefix();
    if (prefix.isEmpty() || iconCacheDisabled())
        return;
    const QString key = cacheKeyForPrefix(prefix, specifierPayload().value_or(QString()));
    QVariant object;
    {
        MemoryCache &mc = memoryCache();
        QMutexLocker lock(&mc.mutex);
        const QVariant *hit = mc.cache.object(key);
        if (!hit)
            return;
        // Copied so that the file can be written after the lock is released; the pointer would not
        // survive an eviction.
        object = *hit;
    }
    writeObjectToDiskForKey(object, key);
}

// Properties ------------------------------------------------------------------------------------------------

#define KES_ICON_GETTER(type, name, member)                                                                  \
    type KesIcon::name() const                                                                               \
    {                                                                                                        \
        QMutexLocker lock(&m_mutex);                                                                         \
        return member;                                                                                       \
    }

// Each getter locks and returns a copy. Code in this file therefore calls them before taking
// m_mutex, or reads the members directly while holding it.
KES_ICON_GETTER(QString, specifierPrefix, m_prefix)
KES_ICON_GETTER(std::optional<QString>, specifierPayload, m_payload)
KES_ICON_GETTER(QString, shape, m_shape)
KES_ICON_GETTER(bool, filled, m_filled)
KES_ICON_GETTER(bool, strike, m_strike)
KES_ICON_GETTER(bool, monospaced, m_monospaced)
KES_ICON_GETTER(bool, flipX, m_flipX)
KES_ICON_GETTER(bool, flipY, m_flipY)
KES_ICON_GETTER(qint64, scale, m_scale)
KES_ICON_GETTER(qint64, rotate, m_rotate)
KES_ICON_GETTER(qint64, moveX, m_moveX)
KES_ICON_GETTER(qint64, moveY, m_moveY)
KES_ICON_GETTER(std::optional<bool>, preserveColor, m_preserveColor)
KES_ICON_GETTER(std::optional<bool>, preserveAspect, m_preserveAspect)
KES_ICON_GETTER(QString, title, m_title)
KES_ICON_GETTER(bool, isAsync, m_isAsync)
KES_ICON_GETTER(bool, cacheToDisk, m_cacheToDisk)
KES_ICON_GETTER(bool, intrinsicColor, m_intrinsicColor)
KES_ICON_GETTER(qint64, errorCode, m_errorCode)
KES_ICON_GETTER(QSizeF, baseImageSize, m_baseImageSize)

#undef KES_ICON_GETTER

void KesIcon::setSpecifierPrefix(const QString &prefix)
{
    QMutexLocker lock(&m_mutex);
    m_prefix = prefix;
}

void KesIcon::setSpecifierPayload(const std::optional<QString> &payload)
{
    QMutexLocker lock(&m_mutex);
    m_payload = payload;
}

// Any text is accepted. A name that drawArtifactsWithImage does not know draws no outline, but
// being non-empty it still makes the icon tinted.
void KesIcon::setShape(const QString &shape)
{
    QMutexLocker lock(&m_mutex);
    m_shape = shape;
}

void KesIcon::setTitle(const QString &title)
{
    QMutexLocker lock(&m_mutex);
    m_title = title;
}

// Matters only while there is neither an image nor an error: status() then says Loading instead of
// None.
void KesIcon::setIsAsync(bool async)
{
    QMutexLocker lock(&m_mutex);
    m_isAsync = async;
}

void KesIcon::setCacheToDisk(bool cache)
{
    QMutexLocker lock(&m_mutex);
    m_cacheToDisk = cache;
}

// Says that the image has colours of its own. mask() uses it only as a default, when no
// preserveColor modifier was given.
void KesIcon::setIntrinsicColor(bool intrinsic)
{
    QMutexLocker lock(&m_mutex);
    m_intrinsicColor = intrinsic;
}

// Joins prefix and payload, so "symbol" and "star" give "symbol:star". An unset payload and an
// empty one both give the bare prefix, and modifiers are not included.
std::optional<QString> KesIcon::specifier() const
{
    QMutexLocker lock(&m_mutex);
    if (m_prefix.isEmpty())
        return std::nullopt;
    if (!m_payload || m_payload->isEmpty())
        return m_prefix;
    return m_prefix + QLatin1Char(':') + *m_payload;
}

// Returns false, with the member unchanged, for an unknown name or a value of the wrong type:
// scale accepts 150 but not "150". Ranges are not checked here; scale, for one, is clamped only
// when drawing. No update is posted, so a caller changing a visible icon has to do that itself.
bool KesIcon::setModifier(const QString &property, const QVariant &value)
{
    QMutexLocker lock(&m_mutex);
    const bool number = isNumber(value);
    const auto setBool = [&](bool &member) {
        if (!number)
            return false;
        member = value.toBool();
        return true;
    };
    const auto setInteger = [&](qint64 &member) {
        if (!number)
            return false;
        member = value.toLongLong();
        return true;
    };
    // Storing false is different from leaving the option unset: preserveColor false forces tinting
    // even on an image with intrinsic colour.
    const auto setOptional = [&](std::optional<bool> &member) {
        if (!number)
            return false;
        member = value.toBool();
        return true;
    };
    if (property == QLatin1String("shape")) {
        if (value.typeId() != QMetaType::QString)
            return false;
        m_shape = value.toString();
        return true;
    }
    if (property == QLatin1String("title")) {
        if (value.typeId() != QMetaType::QString)
            return false;
        m_title = value.toString();
        return true;
    }
    if (property == QLatin1String("filled"))
        return setBool(m_filled);
    if (property == QLatin1String("strike"))
        return setBool(m_strike);
    if (property == QLatin1String("monospaced"))
        return setBool(m_monospaced);
    if (property == QLatin1String("flipX"))
        return setBool(m_flipX);
    if (property == QLatin1String("flipY"))
        return setBool(m_flipY);
    if (property == QLatin1String("scale"))
        return setInteger(m_scale);
    if (property == QLatin1String("rotate"))
        return setInteger(m_rotate);
    if (property == QLatin1String("moveX"))
        return setInteger(m_moveX);
    if (property == QLatin1String("moveY"))
        return setInteger(m_moveY);
    if (property == QLatin1String("preserveColor"))
        return setOptional(m_preserveColor);
    if (property == QLatin1String("preserveAspect"))
        return setOptional(m_preserveAspect);
    return false;
}

// A provider counts as an image even while its bitmap is evicted, since baseImage() can make it
// again. Otherwise an icon would stop being ready under memory pressure.
bool KesIcon::hasImage() const
{
    QMutexLocker lock(&m_mutex);
    return !m_baseImage.isNull() || static_cast<bool>(m_provider);
}

KesIconStatus KesIcon::status() const
{
    // The order decides: an icon that already has an image stays Ready even if a later update
    // fails, and an error outranks the async flag. hasImage() takes the lock itself, so it is
    // called before locking here.
    if (hasImage())
        return KesIconStatus::Ready;
    QMutexLocker lock(&m_mutex);
    if (m_errorCode != 0)
        return KesIconStatus::Failed;
    return m_isAsync ? KesIconStatus::Loading : KesIconStatus::None;
}

bool KesIcon::mask() const
{
    QMutexLocker lock(&m_mutex);
    // An explicit preserveColor wins. Without it an image is tinted unless it has intrinsic
    // colour.
    return m_preserveColor ? !*m_preserveColor : !m_intrinsicColor;
}

bool KesIcon::fit() const
{
    QMutexLocker lock(&m_mutex);
    // Fitting into a square is the default; only preserveAspect true lets the width follow the
    // image.
    return m_preserveAspect ? !*m_preserveAspect : true;
}

QString KesIcon::description() const
{
    // One lock spans all the values, so the text describes a single moment even if another thread
    // is changing modifiers.
    QMutexLocker lock(&m_mutex);
    const auto optional = [](const std::optional<bool> &value) {
        return value ? onOff(*value) : QStringLiteral("nil");
    };
    return QStringLiteral("prefix: %1, payload: %2, preserveColor: %3, preserveAspect: %4, shape: %5, "
                          "filled: %6, strike: %7, monospaced: %8, scale: %9, rotate: %10, flipX: %11, "
                          "flipY: %12, moveX: %13, moveY: %14")
        .arg(m_prefix, m_payload.value_or(QStringLiteral("nil")), optional(m_preserveColor),
             optional(m_preserveAspect), m_shape.isEmpty() ? QStringLiteral("none") : m_shape,
             onOff(m_filled), onOff(m_strike), onOff(m_monospaced))
        .arg(m_scale)
        .arg(m_rotate)
        .arg(onOff(m_flipX), onOff(m_flipY))
        .arg(m_moveX)
        .arg(m_moveY);
}

// Base image ----------------------------------------------------------------------------------------------

void KesIcon::setBaseImage(const QImage &image)
{
    // An image set this way is held by the icon itself, outside the bitmap cache, and so cannot be
    // evicted.
    QMutexLocker lock(&m_mutex);
    m_baseImage = image;
    m_baseImageSize = image.isNull() ? QSizeF() : image.deviceIndependentSize();
}

// Runs the provider once right away. If it yields no image, the provider is not kept and the icon
// stays as it was.
bool KesIcon::setBaseImageFromProvider(const ImageProvider &provider)
{
    return setBaseImage(provider ? provider() : QImage(), provider);
}

// The icon keeps the provider and the size, while the pixels go to the evictable bitmap cache. A
// null image is refused before anything changes.
bool KesIcon::setBaseImage(const QImage &image, const ImageProvider &provider)
{
    if (image.isNull())
        return false;
    QString key;
    {
        QMutexLocker lock(&m_mutex);
        m_provider = provider;
        m_baseImageSize = image.deviceIndependentSize();
        // The key is made once and then reused, so a new image replaces the old bitmap instead of
        // leaving it behind under a key nobody knows.
        if (m_baseImageCacheKey.isEmpty())
            m_baseImageCacheKey = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        key = m_baseImageCacheKey;
    }
    storeBitmap(key, image);
    return true;
}

QImage KesIcon::baseImage() const
{
    // The provider and key are copied out so that decoding runs without the lock. A provider must
    // therefore be callable repeatedly and from whichever thread draws; two threads that miss
    // together may both run it.
    ImageProvider provider;
    QString key;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_baseImage.isNull())
            return m_baseImage;
        if (!m_provider)
            return {};
        provider = m_provider;
        key = m_baseImageCacheKey;
    }
    if (QImage cached = bitmapForKey(key); !cached.isNull())
        return cached;
    const QImage made = provider();
    // A null result is not stored, so the next call tries the provider again.
    if (!made.isNull())
        storeBitmap(key, made);
    return made;
}

// Never runs the provider, which keeps it cheap. A null result may just mean that the bitmap is
// not cached at the moment, not that the icon has none.
QImage KesIcon::cachedBaseImageIfPresent() const
{
    QString key;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_baseImage.isNull())
            return m_baseImage;
        key = m_baseImageCacheKey;
    }
    return bitmapForKey(key);
}

// shared_from_this() needs an icon already owned by a shared pointer, as the factories make it, so
// this must not be called from a constructor.
void KesIcon::notifyUpdated()
{
    KesIconNotifier::instance().post(shared_from_this());
}

void KesIcon::failWithErrorCode(qint64 code)
{
    {
        QMutexLocker lock(&m_mutex);
        m_errorCode = code;
    }
    // Posted after the lock is released and the code is set, so whoever reacts can read the new
    // status.
    notifyUpdated();
}

// Rendering ------------------------------------------------------------------------------------------------
//
// Drawing happens in a y-up space with the origin at the bottom left: a painter on a QImage is turned over
// once at the start, and images are drawn turned back so that they stay upright.

namespace {

// Sizes are rounded and kept to at least one pixel: 24.5 gives 25 and 0.3 gives 1. A side above
// kMaxRenderPixels gives a null image, which the drawing steps pass along unchanged.
QImage blankCanvas(const QSizeF &size)
{
    const int w = std::max(1, static_cast<int>(std::round(size.width())));
    const int h = std::max(1, static_cast<int>(std::round(size.height())));
    if (w > KesIcon::kMaxRenderPixels || h > KesIcon::kMaxRenderPixels)
        return {};
    QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    return canvas;
}

void turnYUp(QPainter &painter, const QImage &canvas)
{
    // Maps y to height - y: on a canvas 100 high, y = 30 lands on pixel row 70.
    painter.translate(0, canvas.height());
    painter.scale(1, -1);
}

// The image, upright, into a rectangle of the y-up space.
void drawUpright(QPainter &painter, const QRectF &target, const QImage &image)
{
    painter.save();
    // Mirrors the target onto itself, y becoming top + bottom - y: for a target from 10 to 30, 10
    // and 30 trade places. This cancels the canvas flip for the picture without moving its
    // rectangle.
    painter.translate(0, target.top() + target.bottom());
    painter.scale(1, -1);
    painter.drawImage(target, image);
    painter.restore();
}

// Grows about the centre: (0, 0, 10, 10) times 2 becomes (-5, -5, 20, 20).
QRectF enlarged(const QRectF &rect, double factor)
{
    const QPointF centre = rect.center();
    const QSizeF size = rect.size() * factor;
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

// Made once, at the height of the first request, and then stretched to other canvases by the
// caller. The mutex is held while the overlay icon renders, so that icon must not itself use the
// search shape, which would come back here. The flag is set first, so a null result is kept and
// not retried.
QImage searchOverlay(double height)
{
    static QMutex mutex;
    static QImage overlay;
    static bool made = false;
    QMutexLocker lock(&mutex);
    if (!made) {
        made = true;
        overlay =
            KesIcon::icon(QStringLiteral("bundle:search"))->imageWithHeight(height, Qt::black, true, true);
    }
    return overlay;
}

} // namespace

QImage KesIcon::image() const
{
    return imageWithHeight(kDefaultHeight, defaultColor(), false, false);
}

QImage KesIcon::imageWithHeight(double height) const
{
    return imageWithHeight(height, defaultColor(), false, false);
}

QSizeF KesIcon::sizeForHeight(double height, bool forceFit) const
{
    const QSizeF base = baseImageSize();
    // A 200 by 100 image with preserveAspect set gives 40 by 20 at height 20; every other case
    // gives a 20 by 20 square. The height test guards the division.
    if (hasImage() && !forceFit && base.height() > 0 && !fit())
        return {base.width() / base.height() * height, height};
    return {height, height};
}

QImage KesIcon::placeholderImageWithHeight(double height, const QColor &color, KesIconStatus status) const
{
    static const Ptr loading = icon(QStringLiteral("symbol:icloud.and.arrow.down"));
    static const Ptr failed = icon(QStringLiteral("symbol:exclamationmark.triangle"));
    const Ptr placeholder = status == KesIconStatus::Loading ? loading : failed;
    if (placeholder.get() == this) // the placeholders themselves never fall back to themselves
        return {};
    // Drawn in the caller's colour and always square, because the real image's proportions are not
    // known yet.
    return placeholder->imageWithHeight(height, color, false, true);
}

QImage KesIcon::imageWithHeight(double height, const QColor &color, bool forceMask, bool forceFit) const
{
    const KesIconStatus current = status();
    // Written as a negated comparison so that a NaN height is rejected along with zero and
    // negative ones.
    if (current == KesIconStatus::None || !(height > 0))
        return {};
    const QColor tint = color.isValid() ? color : defaultColor();
    if (current != KesIconStatus::Ready)
        return placeholderImageWithHeight(height, tint, current);
    // Shapes and strikes are drawn in black and mean something only through their alpha, so either
    // one forces tinting, even if the image would otherwise keep its colours.
    const bool tinted = forceMask || mask() || !shape().isEmpty() || strike();
    const QSizeF size = sizeForHeight(height, forceFit);
    QImage result = drawArtifactsWithImage(prepareBaseImage(baseImage(), size));
    if (tinted)
        result = drawMaskImageWithColor(result, tint);
    const QString name = title();
    if (!name.isEmpty())
        result.setText(QStringLiteral("Description"), name);
    return result;
}

QImage KesIcon::prepareBaseImage(const QImage &image, const QSizeF &size) const
{
    QImage canvas = blankCanvas(size);
    if (canvas.isNull() || image.isNull())
        return canvas;
    const double w = canvas.width();
    const double h = canvas.height();
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    turnYUp(painter, canvas);
    // Painter transforms act on the picture in reverse order: it is rotated about the centre, then
    // flipped, then moved. A move is thus not mirrored by a flip. Moves are percentages of the
    // canvas: 10 on a width of 200 shifts by 20 pixels, and a positive moveY goes up.
    painter.translate(moveX() * w / 100.0, moveY() * h / 100.0);
    painter.translate(flipX() ? w : 0, flipY() ? h : 0);
    painter.scale(flipX() ? -1 : 1, flipY() ? -1 : 1);
    painter.translate(w / 2, h / 2);
    painter.rotate(static_cast<double>(rotate())); // counter-clockwise in the y-up space
    painter.translate(-w / 2, -h / 2);

    // Scale is a percentage limited to a tenth and ten times: 100 gives 1, 5 gives 0.1. It also
    // keeps the divisions below away from zero.
    const double k = std::clamp(scale() / 100.0, 0.1, 10.0);
    const QSizeF is = image.deviceIndependentSize();
    double sw = 0;
    double sh = 0;
    // Finds the source area with the canvas's proportions that holds the whole image at scale 1. A
    // 200 by 100 image on a 50 by 50 canvas takes 200 by 200, so it ends up 50 by 25, centred with
    // clear bands above and below. Scale 2 takes 100 by 100, which shows the middle at twice the
    // size.
    if (is.width() / is.height() > w / h) {
        sw = is.width() / k;
        sh = sw * h / w;
    } else {
        sh = is.height() / k;
        sw = sh * w / h;
    }
    const QRectF source(is.width() / 2 - sw / 2, is.height() / 2 - sh / 2, sw, sh);
    // Both rectangles are doubled so that picture parts beyond the canvas are still drawn and can
    // come into view when rotated or moved. Clipping to the plain canvas rectangle would cut off
    // the corners of a rotated picture.
    const QRectF bigSource = enlarged(source, 2);
    const QRectF bigTarget = enlarged(QRectF(0, 0, w, h), 2);
    // The whole image placed so that the enlarged source rectangle lands on the enlarged canvas rectangle:
    // parts of the source beyond the image's edges stay transparent.
    const double fx = bigTarget.width() / bigSource.width();
    const double fy = bigTarget.height() / bigSource.height();
    const QRectF whole(bigTarget.left() - bigSource.left() * fx, bigTarget.top() - bigSource.top() * fy,
                       is.width() * fx, is.height() * fy);
    painter.save();
    painter.setClipRect(bigTarget);
    drawUpright(painter, whole, image);
    painter.restore();
    return canvas;
}

QImage KesIcon::drawArtifactsWithImage(const QImage &prepared) const
{
    if (prepared.isNull())
        return prepared;
    QImage canvas = blankCanvas(prepared.size());
    const double w = canvas.width();
    const double h = canvas.height();
    const QString kind = shape();
    const bool isFilled = filled();
    QPainterPath outline;
    QImage overlay;
    // The size the picture is drawn at, centred and then shifted by offset. Without a shape it is
    // the full canvas.
    QSizeF box(w, h);
    QPointF offset;
    if (kind == QLatin1String("square") || kind == QLatin1String("circle")) {
        if (kind == QLatin1String("square"))
            outline = XVDrawing::squircleWithFrame(QRectF(0, 0, w, h), 0.2 * w);
        else
            outline.addEllipse(QRectF(0, 0, w, h));
        box = isFilled ? QSizeF(w, h) : QSizeF(0.9 * w, 0.9 * h);
    } else if (kind == QLatin1String("search")) {
        overlay = searchOverlay(h);
        // With y upwards, this shifts the picture left and up: by 5.8 and 5.5 pixels at a height
        // of 100. The filled disc below uses the same offset, so both stay concentric.
        offset = QPointF(-0.058 * h, 0.055 * h);
        if (isFilled) {
            box = QSizeF(0.8 * w, 0.8 * h);
            outline.addEllipse(
                QRectF((w - 0.72 * w) / 2 + offset.x(), (h - 0.72 * h) / 2 + offset.y(), 0.72 * w, 0.72 * h));
        } else {
            box = QSizeF(0.65 * w, 0.65 * h);
        }
    }
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    turnYUp(painter, canvas);
    const QPen outlinePen(Qt::black, 0.11 * h);
    const auto strokeOutline = [&] {
        if (outline.isEmpty())
            return;
        painter.save();
        painter.setClipPath(outline);
        painter.strokePath(outline, outlinePen);
        painter.restore();
    };
    const auto drawOverlay = [&] {
        if (!overlay.isNull())
            drawUpright(painter, QRectF(0, 0, w, h), overlay);
    };
    strokeOutline();
    if (isFilled && !outline.isEmpty())
        painter.fillPath(outline, Qt::black);
    drawOverlay();
    painter.save();
    // Xor clears the places where both layers are opaque, so on a filled shape the picture becomes
    // a hole. Where nothing lies beneath, it is drawn as it is.
    painter.setCompositionMode(QPainter::CompositionMode_Xor);
    drawUpright(painter,
                QRectF((w - box.width()) / 2 + offset.x(), (h - box.height()) / 2 + offset.y(), box.width(),
                       box.height()),
                prepared);
    painter.restore();
    // Xor has also cleared the outline and overlay wherever the picture crossed them, so they are
    // drawn again. For a filled shape this is skipped, as it could paint over the cut-out picture.
    if (!isFilled) {
        strokeOutline();
        drawOverlay();
    }
    if (strike() && kind != QLatin1String("search")) {
        const double innerHeight = 0.9 * h;
        // Runs from the bottom right to the top left, in the y-up space.
        const QLineF line(QPointF(w - 0.05 * w, 0.05 * h), QPointF(0.05 * w, h - 0.05 * h));
        const bool knockOut = isFilled && !outline.isEmpty();
        const auto pass = [&](double width, QPainter::CompositionMode mode, bool clipped) {
            painter.save();
            if (clipped && !outline.isEmpty())
                painter.setClipPath(outline);
            painter.setCompositionMode(mode);
            painter.setPen(QPen(Qt::black, width * innerHeight));
            painter.drawLine(line);
            painter.restore();
        };
        // Two passes along one line, 11.7 and 5.85 pixels wide at height 100. On a filled shape a
        // wide solid band gets a narrow slit cut into it; otherwise a wide gap is cleared first
        // and a narrow solid line drawn inside it. The order matters, since the second pass works
        // on what the first left. Solid passes are clipped to the outline so that they do not
        // stick out.
        if (knockOut) {
            pass(0.13, QPainter::CompositionMode_SourceOver, true);
            pass(0.065, QPainter::CompositionMode_DestinationOut, false);
        } else {
            pass(0.13, QPainter::CompositionMode_DestinationOut, false);
            pass(0.065, QPainter::CompositionMode_SourceOver, true);
        }
    }
    return canvas;
}

QImage KesIcon::drawMaskImageWithColor(const QImage &image, const QColor &color)
{
    if (image.isNull())
        return image;
    QImage canvas = blankCanvas(image.size());
    QColor opaque = color;
    // The canvas must be opaque: DestinationAtop then keeps the tint and takes over only the
    // picture's alpha, so a half-transparent pixel becomes half-transparent tint. With a
    // translucent canvas the picture's own colours would show through. The alpha of the requested
    // colour is therefore ignored.
    opaque.setAlphaF(1.0);
    canvas.fill(opaque);
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationAtop);
    painter.drawImage(QPointF(0, 0), image);
    return canvas;
}
