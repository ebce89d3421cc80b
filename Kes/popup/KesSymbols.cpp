/*
 * Turns symbol names into images, trying several sources in turn: the bundled icon set, rendered
 * to SVG by a script, then the SVG files of its own, then a fallback name, then a placeholder.
 * Each source answers with a null image when it has nothing, and that is what moves imageNamed()
 * on to the next. Artwork is centred on a square canvas of kSymbolSize. Images from the icon set
 * are cached by name behind a mutex; the set and its aliases are read once, on first use.
 */
#include "Kes/popup/KesSymbols.h"

#include "Kes/runtime/KesJSHelper.h"
#include "Platform/bundle/Bundle.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVSVG.h"

#include <QCache>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>

namespace {

// Null without a main bundle; opening a file at that path then fails like a missing one.
QString resourcePath(const QString &relative)
{
    const auto bundle = platform::Bundle::main();
    return bundle ? bundle->resourcePath() + QLatin1Char('/') + relative : QString();
}

QJsonObject readJsonObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        XVLogError(QStringLiteral("Could not read %@"), path);
        return {};
    }
    // Malformed JSON gives an empty object, as an unreadable file does, but without a log entry.
    // Lookups in it simply find nothing.
    return QJsonDocument::fromJson(file.readAll()).object();
}

struct SymbolSet {
    QJsonObject set;
    QHash<QString, QString> aliases;
};

const SymbolSet &symbolSet()
{
    // Loaded by the first caller; C++ makes other threads wait for it. The object is never
    // deleted, so the returned reference stays valid, and a file that could not be read is not
    // tried again.
    static const SymbolSet *loaded = [] {
        auto *made = new SymbolSet;
        made->set = readJsonObject(resourcePath(QStringLiteral("symbols/f7.json")));
        const QJsonObject aliases = readJsonObject(resourcePath(QStringLiteral("symbols/aliases.json")));
        for (auto it = aliases.constBegin(); it != aliases.constEnd(); ++it) {
            // Keys starting with an underscore and values that are not strings are not taken as
            // aliases.
            if (!it.key().startsWith(QLatin1Char('_')) && it.value().isString())
                made->aliases.insert(it.key(), it.value().toString());
        }
        return made;
    }();
    return *loaded;
}

// The artwork drawn aspect-fitted and centred on the square symbol canvas.
QImage onSymbolCanvas(const QImage &artwork)
{
    // Null is passed on, so that callers can still tell a failed rendering from an image.
    if (artwork.isNull())
        return {};
    QImage canvas(KesSymbols::kSymbolSize, KesSymbols::kSymbolSize, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Artwork of 100 x 50 on a canvas of side 200 becomes 200 x 100 and is drawn from (0, 50),
    // with equal empty bands above and below.
    const QSizeF fitted = QSizeF(artwork.size()).scaled(canvas.size(), Qt::KeepAspectRatio);
    const QRectF target((canvas.width() - fitted.width()) / 2, (canvas.height() - fitted.height()) / 2,
                        fitted.width(), fitted.height());
    painter.drawImage(target, artwork);
    return canvas;
}

} // namespace

namespace {

// Rendered symbols by name: the script render and the SVG rasterising dominate making a symbol icon, and
// a few names (the folder, the placeholders) are drawn over and over. About 64 symbols' worth.
struct RenderedSymbols {
    QMutex mutex;
    // The limit is in bytes, at 4 per pixel, to match the cost given on insertion. When it is
    // exceeded the least recently used images go.
    QCache<QString, QImage> cache{64 * KesSymbols::kSymbolSize * KesSymbols::kSymbolSize * 4};
};

RenderedSymbols &renderedSymbols()
{
    // Never destroyed, so the mutex and the cache remain usable during shutdown.
    static auto *symbols = new RenderedSymbols;
    return *symbols;
}

} // namespace

QImage KesSymbols::systemImageNamed(const QString &name)
{
    if (name.isEmpty())
        return {};
    RenderedSymbols &rendered = renderedSymbols();
    {
        // Needed for a lookup too, as QCache notes the use of the entry. The image is copied
        // before the lock is released, because another thread's insertion may delete the cached
        // one.
        QMutexLocker lock(&rendered.mutex);
        if (const QImage *hit = rendered.cache.object(name))
            return *hit;
    }
    // Rendered without the lock, so a slow symbol does not hold up others. Two threads asking for
    // the same new name may both render it; the later insertion replaces the earlier. Failures are
    // not cached and are tried again at each call.
    const QImage image = renderSystemImageNamed(name);
    if (!image.isNull()) {
        QMutexLocker lock(&rendered.mutex);
        rendered.cache.insert(name, new QImage(image), static_cast<qsizetype>(image.sizeInBytes()));
    }
    return image;
}

QImage KesSymbols::renderSystemImageNamed(const QString &name)
{
    const SymbolSet &symbols = symbolSet();
    // An alias wins and is used as it stands; otherwise dots become hyphens, so "star.fill" is
    // looked up as "star-fill".
    const QString setName =
        symbols.aliases.value(name, QString(name).replace(QLatin1Char('.'), QLatin1Char('-')));
    const QJsonObject icons = symbols.set.value(QStringLiteral("icons")).toObject();
    const QJsonValue icon = icons.value(setName);
    if (!icon.isObject())
        return {};
    // Only the one icon goes to the renderer: the whole set is large.
    QVariantMap single;
    for (const QString &key : {QStringLiteral("prefix"), QStringLiteral("width"), QStringLiteral("height"),
                               QStringLiteral("left"), QStringLiteral("top")}) {
        // A key the set lacks is left out rather than passed on as a null value.
        if (symbols.set.contains(key))
            single.insert(key, symbols.set.value(key).toVariant());
    }
    single.insert(QStringLiteral("icons"), QVariantMap{{setName, icon.toObject().toVariantMap()}});
    const QString svg = KesJSHelper::callStringFunction(QStringLiteral("renderIcon"),
                                                        QStringLiteral("_iconifyRender"), {single, setName});
    if (svg.isEmpty())
        return {};
    return onSymbolCanvas(XVSVG::imageWithSVGString(svg, kSymbolSize));
}

QImage KesSymbols::ownImageNamed(const QString &name)
{
    // The name becomes part of a file path, so it must start with a letter or digit and may hold
    // no slash and no double dot. "wifi-off" is accepted; "../x" and "a..b" give a null image
    // before any file is opened.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    if (!safe.match(name).hasMatch() || name.contains(QStringLiteral("..")))
        return {};
    QFile file(resourcePath(QStringLiteral("symbols/own/") + name + QStringLiteral(".svg")));
    // No log entry here: a missing file just means that the next source is tried.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return onSymbolCanvas(XVSVG::imageWithSVGString(QString::fromUtf8(file.readAll()), kSymbolSize));
}

QImage KesSymbols::imageNamed(const QString &name)
{
    if (QImage image = systemImageNamed(name); !image.isNull())
        return image;
    if (QImage image = ownImageNamed(name); !image.isNull())
        return image;
    // One step only: the fallback name is looked up in the icon set, not among the own files nor
    // again in the table. "status-icon" leads to "app", and if that is missing, to the
    // placeholder.
    const QString fallback = fallbackNameForSymbolName(name);
    if (!fallback.isEmpty()) {
        if (QImage image = systemImageNamed(fallback); !image.isNull()) {
            XVLogInfo(QStringLiteral("Could not find symbol name: %@. Using fallback symbol name: %@."), name,
                      fallback);
            return image;
        }
        XVLogInfo(
            QStringLiteral("Could not find symbol name: %@ or fallback symbol name: %@. Using placeholder "
                           "symbol."),
            name, fallback);
    } else {
        XVLogInfo(
            QStringLiteral("Could not find symbol name: %@ and no fallback symbol name is defined. Using "
                           "placeholder symbol."),
            name);
    }
    return placeholderImage();
}

QImage KesSymbols::templateImageNamed(const QString &name)
{
    return imageNamed(name);
}

const QHash<QString, QString> &KesSymbols::fallbackSymbolNames()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("bubble"), QStringLiteral("bubble.left")},
        {QStringLiteral("checkmark.icloud"), QStringLiteral("icloud")},
        {QStringLiteral("hourglass.circle"), QStringLiteral("hourglass")},
        {QStringLiteral("lightswitch.off.square.fill"), QStringLiteral("gear")},
        {QStringLiteral("line.3.horizontal.decrease"), QStringLiteral("line.horizontal.3.decrease")},
        {QStringLiteral("puzzlepiece.extension"), QStringLiteral("plus")},
        {QStringLiteral("status-icon"), QStringLiteral("app")},
        {QStringLiteral("wrench.adjustable"), QStringLiteral("wrench.and.screwdriver")},
    };
    return table;
}

QString KesSymbols::fallbackNameForSymbolName(const QString &name)
{
    // A name without an entry gives an empty string, which callers read as no fallback.
    return fallbackSymbolNames().value(name);
}

QImage KesSymbols::fallbackImageNamed(const QString &name)
{
    // Stops at a null image where imageNamed() would go on to the placeholder, so a caller can
    // report an unknown name as a failure.
    const QString fallback = fallbackNameForSymbolName(name);
    return fallback.isEmpty() ? QImage() : systemImageNamed(fallback);
}

QString KesSymbols::placeholderSymbolName()
{
    return QStringLiteral("questionmark.square");
}

QImage KesSymbols::placeholderImage()
{
    // Asks the icon set directly: going through imageNamed() would call back here without end if
    // the placeholder symbol were missing.
    if (QImage image = systemImageNamed(placeholderSymbolName()); !image.isNull())
        return image;
    XVLogError(QStringLiteral("Could not find placeholder symbol name: %@. Using blank image."),
               placeholderSymbolName());
    // Transparent but not null, so imageNamed() gives a usable image even when every source fails.
    // It is 16 x 16 and not on the symbol canvas.
    QImage blank(16, 16, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    return blank;
}
