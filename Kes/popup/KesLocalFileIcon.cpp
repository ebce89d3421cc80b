/*
 * Loads an icon from a file in the extension's package and registers a provider that can decode
 * its bytes.
 */
#include "Kes/popup/KesLocalFileIcon.h"

#include "Kes/popup/KesIconDecoding.h"
#include "Kes/runtime/KesRuntimeHost.h"
#include "XVKit/XVDataEncoding.h"

#include <QFileInfo>

QStringList KesLocalFileIcon::prefixes() const
{
    return {QStringLiteral("file")};
}

void KesLocalFileIcon::updateWithPrefixPayload(const QString &, const QString &payload,
                                               const LoadingExtension &loadingExtension)
{
    // No extension, no package reader and no such file all end in the same "not found" failure.
    const KesPackageReadingPtr package = loadingExtension ? loadingExtension->packageReader() : nullptr;
    const std::optional<QByteArray> data = package ? package->contentsOfFileWithPath(payload) : std::nullopt;
    if (!data) {
        failWithErrorCode(KesIconErrorNotFound);
        return;
    }
    const bool svg = QFileInfo(payload).suffix() == QLatin1String("svg");
    const QByteArray bytes = *data;
    // Captures the bytes by value, so the provider can run after this method has returned, without
    // reading the package again.
    const auto provider = [bytes, svg] {
        if (svg)
            return KesIconDecoding::imageWithData(XVDataEncoding::stringContents(bytes).toUtf8(),
                                                  QStringLiteral("image/svg+xml"));
        return KesIconDecoding::bitmapWithData(bytes);
    };
    // Reports the same code as a missing file, so callers can't tell the two apart.
    if (!setBaseImageFromProvider(provider))
        failWithErrorCode(KesIconErrorNotFound);
}
