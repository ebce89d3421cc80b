#pragma once

// One icon made from an icon specifier: zero or more modifier words, then "prefix:payload"
// ("circle filled flip-x scale=80 symbol:star"). The prefix picks the kind (a subclass) that loads the
// base image; the modifiers say how it is placed, decorated and tinted when rendered.
//
// Icons are made and rendered from any thread (the main thread, the local server's connection threads,
// scripts building menus): every piece of mutable state is behind the icon's own lock, and the three
// process-wide caches (base-image bitmaps, fetched sources in memory, fetched sources on disk) lock
// themselves. Parsing runs on the internal script queue through "@harrowind/tamber".

#include <QColor>
#include <QImage>
#include <QMutex>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

enum class KesIconStatus { None = 0, Loading = 1, Ready = 2, Failed = 3 };

enum KesIconErrorCode : qint64 {
    KesIconErrorNone = 0,
    KesIconErrorInvalidSpecifier = 1,
    KesIconErrorNotFound = 2,
    KesIconErrorDownload = 3,
    KesIconErrorDecode = 4,
    KesIconErrorRender = 5,
    KesIconErrorTimedOut = 6,
};

/// The user-facing text of an icon error code.
QString KesIconErrorMessage(qint64 code);

class KesRuntimeHost;

class KesIcon : public std::enable_shared_from_this<KesIcon> {
public:
    using ImageProvider = std::function<QImage()>;
    using Ptr = std::shared_ptr<KesIcon>;
    /// The extension an icon is made for: "file" icons read its package.
    using LoadingExtension = std::shared_ptr<const KesRuntimeHost>;

    KesIcon();
    virtual ~KesIcon();
    KesIcon(const KesIcon &) = delete;
    KesIcon &operator=(const KesIcon &) = delete;

    // Making icons ---------------------------------------------------------------------------------------

    /// A new empty icon (status none).
    static Ptr noIcon();
    /// From specifier text with no modifier source.
    static Ptr icon(const QVariant &specifier);
    /// The same, not written to the disk cache (the icon picker's grid).
    static Ptr browseIcon(const QVariant &specifier);
    /// Never null: blank text or a non-string gives noIcon; unparsable text a failed icon (code 1).
    /// Only string and number values of the modifier source are passed on.
    static Ptr icon(const QVariant &specifier, const QVariantMap &modifierSource, bool cacheToDisk = true);
    static Ptr icon(const QVariant &specifier, const QVariantMap &modifierSource,
                    const LoadingExtension &loadingExtension, bool cacheToDisk = true);
    /// The "icon" key of a configuration: false or null gives noIcon, a string an icon with the whole
    /// config as modifier source; a missing key, true or another type gives null.
    static Ptr iconFromConfig(const QVariantMap &config, const LoadingExtension &loadingExtension = nullptr);
    /// From parsed components {prefix, payload, modifiers}; noIcon when they are not of that shape.
    static Ptr iconWithComponents(const QVariant &components, bool cacheToDisk = true);
    static Ptr iconWithComponents(const QVariant &components, const LoadingExtension &loadingExtension,
                                  bool cacheToDisk = true);
    /// noIcon holding the whole text as prefix, failed with code 1.
    static Ptr invalidSpecifierIconWithSpecifier(const QString &specifier);

    /// The prefixes this kind answers for; the base class answers none.
    virtual QStringList prefixes() const;

    // Caches ---------------------------------------------------------------------------------------------

    static constexpr qint64 kBitmapCacheCostLimit = 25165824;
    static constexpr int kMemoryCacheCountLimit = 1000;
    /// An entry of the memory cache counts once per this many bytes of its JSON form (at least once), so
    /// that the 1000 entries are small ones: large fetched files share a budget of about 16 MiB.
    static constexpr qint64 kMemoryCacheBytesPerEntry = 16 * 1024;
    /// Parse answers of longer specifiers are not kept.
    static constexpr qsizetype kParseCacheMaxSpecifierLength = 64 * 1024;
    static constexpr double kDefaultHeight = 256;
    static double defaultHeight() { return kDefaultHeight; }
    static QColor defaultColor() { return Qt::black; }

    /// "<prefix>_<first 16 characters of the URL-safe unpadded base64 SHA-256 of the identifier as
    /// UTF-16LE with a byte-order mark>".
    static QString cacheKeyForPrefix(const QString &prefix, const QString &identifier);
    static QUrl cacheUrlForKey(const QString &key);
    static QUrl cacheUrlForPrefix(const QString &prefix, const QString &identifier);
    static bool writeObjectToDiskForKey(const QVariant &object, const QString &key);
    /// The bitmap cost of an image: bytes per row times height.
    static qint64 costOfImage(const QImage &image);
    /// Entries now in the memory cache of fetched sources and the bitmap cache (for tests and logs).
    static int memoryCacheCount();
    /// standardizeIcon answers kept, by specifier and modifier source.
    static constexpr int kParseCacheCountLimit = 500;
    static int parseCacheCount();
    /// The tamber module's standardizeIcon answer for the specifier, through the parse cache; a
    /// synchronous call onto the internal script queue, so never call it from that queue. None when the
    /// engine failed.
    static std::optional<QVariantMap> standardizeSpecifier(const QString &specifier,
                                                           const QVariantMap &modifierSource);
    static qint64 bitmapCacheTotalCost();
    /// Empties the fetched-source caches, in memory and on disk, and the parse cache.
    static void clearCachesForTesting();

    void cacheObject(const QVariant &object, const QString &prefix, const QString &identifier);
    /// Memory cache, else the disk file (read back into memory); invalid when neither holds it.
    QVariant cachedObjectForPrefix(const QString &prefix, const QString &identifier) const;
    void persistToDiskCache();

    // Properties ------------------------------------------------------------------------------------------

    QString specifierPrefix() const;
    std::optional<QString> specifierPayload() const;
    void setSpecifierPrefix(const QString &prefix);
    void setSpecifierPayload(const std::optional<QString> &payload);
    /// "prefix:payload", the prefix alone for an empty payload, nothing for an empty prefix.
    std::optional<QString> specifier() const;

    QString shape() const;
    void setShape(const QString &shape);
    bool filled() const;
    bool strike() const;
    bool monospaced() const;
    bool flipX() const;
    bool flipY() const;
    qint64 scale() const;
    qint64 rotate() const;
    qint64 moveX() const;
    qint64 moveY() const;
    std::optional<bool> preserveColor() const;
    std::optional<bool> preserveAspect() const;
    QString title() const;
    void setTitle(const QString &title);
    /// Sets the modifier property the camel-cased key names; false when it names none or the value
    /// has the wrong type.
    bool setModifier(const QString &property, const QVariant &value);

    bool isAsync() const;
    void setIsAsync(bool async);
    bool cacheToDisk() const;
    void setCacheToDisk(bool cache);
    bool intrinsicColor() const;
    void setIntrinsicColor(bool intrinsic);
    qint64 errorCode() const;

    bool hasImage() const;
    KesIconStatus status() const;
    bool isNoIcon() const { return status() == KesIconStatus::None; }
    bool hasDrawableImage() const { return status() != KesIconStatus::None; }
    bool mask() const;
    bool fit() const;
    QString description() const;

    // Base image -----------------------------------------------------------------------------------------

    /// Held strongly; sets the base size (zero for a null image).
    void setBaseImage(const QImage &image);
    bool setBaseImageFromProvider(const ImageProvider &provider);
    /// Keeps the provider, stores the image in the bitmap cache; false (and nothing done) for a null image.
    bool setBaseImage(const QImage &image, const ImageProvider &provider);
    /// The strong image, else the bitmap-cache entry, else the provider's image stored back.
    QImage baseImage() const;
    QImage cachedBaseImageIfPresent() const;
    QSizeF baseImageSize() const;

    // Rendering ------------------------------------------------------------------------------------------

    /// Renderings larger than this many pixels on a side are refused.
    static constexpr int kMaxRenderPixels = 4096;

    /// At the default height in the default colour.
    QImage image() const;
    QImage imageWithHeight(double height) const;
    /// Null for status none; the loading or failed placeholder for those; otherwise the base image placed,
    /// decorated and, when tinted, turned into the colour (null colour: black).
    QImage imageWithHeight(double height, const QColor &color, bool forceMask, bool forceFit) const;
    QSizeF sizeForHeight(double height, bool forceFit) const;
    QImage placeholderImageWithHeight(double height, const QColor &color, KesIconStatus status) const;

    /// The base image placed on a canvas of the size by the move, flip, rotate and scale modifiers.
    QImage prepareBaseImage(const QImage &image, const QSizeF &size) const;
    /// The shape, the magnifier overlay and the strike line drawn with the prepared image.
    QImage drawArtifactsWithImage(const QImage &prepared) const;
    /// The colour (at full alpha) wherever the image is opaque, with the image's alpha.
    static QImage drawMaskImageWithColor(const QImage &image, const QColor &color);

    /// Posts the update on the main queue.
    void notifyUpdated();
    void failWithErrorCode(qint64 code);

protected:
    /// Kind hook; the base forwards to the one without the extension.
    virtual void updateWithPrefixPayload(const QString &prefix, const QString &payload,
                                         const LoadingExtension &loadingExtension);
    /// Kind hook; the base does nothing.
    virtual void updateWithPrefixPayload(const QString &prefix, const QString &payload);

private:
    static Ptr makeForPrefix(const QString &prefix);

    mutable QMutex m_mutex;
    QString m_prefix;
    std::optional<QString> m_payload;
    QString m_shape;
    bool m_filled = false;
    bool m_strike = false;
    bool m_monospaced = false;
    bool m_flipX = false;
    bool m_flipY = false;
    qint64 m_scale = 100;
    qint64 m_rotate = 0;
    qint64 m_moveX = 0;
    qint64 m_moveY = 0;
    std::optional<bool> m_preserveColor;
    std::optional<bool> m_preserveAspect;
    QString m_title;
    bool m_isAsync = false;
    bool m_cacheToDisk = true;
    bool m_intrinsicColor = false;
    qint64 m_errorCode = 0;
    QImage m_baseImage;
    ImageProvider m_provider;
    QString m_baseImageCacheKey;
    QSizeF m_baseImageSize;
};
