/*
 * Reads the SVG files in the bundle's resource folder once, keeps the rendered images in a table
 * keyed by base name, and answers icon payloads from that table.
 */
#include "Kes/popup/KesBundleIcon.h"

#include "Platform/bundle/Bundle.h"
#include "XVKit/XVSVG.h"

#include <QDir>
#include <QFile>
#include <QHash>

namespace {

const QHash<QString, QImage> &registeredImages()
{
    // Built on the first lookup and kept until the process ends, so a file added later isn't
    // found. Without a bundle the table stays empty.
    static const QHash<QString, QImage> *images = [] {
        auto *made = new QHash<QString, QImage>;
        const auto bundle = platform::Bundle::main();
        if (!bundle)
            return made;
        const QDir folder(bundle->resourcePath() + QStringLiteral("/svg"));
        for (const QFileInfo &info : folder.entryInfoList({QStringLiteral("*")}, QDir::Files)) {
            if (info.suffix() != QLatin1String("svg"))
                continue;
            QFile file(info.filePath());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QImage image =
                XVSVG::imageWithSVGString(QString::fromUtf8(file.readAll()), KesIcon::kDefaultHeight);
            // Only the last suffix is dropped: "search.small.svg" is registered as "search.small".
            // An image that didn't render is left out, so its lookup gives null and the icon fails
            // as not found.
            if (!image.isNull())
                made->insert(info.completeBaseName(), image);
        }
        return made;
    }();
    return *images;
}

} // namespace

QStringList KesBundleIcon::prefixes() const
{
    return {QStringLiteral("bundle")};
}

QImage KesBundleIcon::applicationImageNamed(const QString &name)
{
    return registeredImages().value(name);
}

void KesBundleIcon::updateWithPrefixPayload(const QString &, const QString &payload)
{
    const QImage image = applicationImageNamed(payload);
    if (image.isNull())
        failWithErrorCode(KesIconErrorNotFound);
    else
        setBaseImage(image);
}
