#pragma once

// Icons fetched over HTTPS: "blob:png,abc123" (a file of the program's blob host, always allowed) and
// "https://host/path.png" while the setting EnableHttpIcons is on. The fetched file is kept in the
// memory and disk caches as {url, body (base64), mimeType}; a cached file is ready at once, otherwise the
// icon is loading until the answer arrives on the requester's queue. Answers are capped in size and
// time, and decoded under the same caps as any outside image.

#include "Kes/popup/KesIcon.h"

class KesHttpIcon : public KesIcon {
public:
    static constexpr qint64 kIdleTimeoutMs = 10'000;
    static constexpr qint64 kTotalTimeoutMs = 30'000;

    /// "blob", and "https" while EnableHttpIcons is on (read at every call).
    QStringList prefixes() const override;
    /// The URL of an "https" payload ("https:" and the payload, percent-escaped); invalid when it names
    /// no https host.
    static QUrl urlForPayload(const QString &payload);
    /// The "https" payload of a "blob" payload (extension and id joined by a comma): the blob base, then
    /// /id/file.extension; null when the payload is malformed.
    static QString httpsPayloadForBlob(const QString &payload);

protected:
    void updateWithPrefixPayload(const QString &prefix, const QString &payload) override;

private:
    void handleAnswer(const QByteArray &data, const QString &mimeType, int status, const QUrl &url,
                      const QString &payload);
};
