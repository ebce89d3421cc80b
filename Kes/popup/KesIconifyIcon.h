#pragma once

// Icons of the outside icon-set service ("iconify:mdi:home"): the icon's JSON is fetched once, kept in
// the memory and disk caches, and rendered to SVG by the script module "_iconifyRender". A cached icon
// is ready at once; otherwise the icon is loading until the answer arrives on the requester's queue,
// where it is applied (the icon locks its own state) and the update notification is posted.

#include "Kes/popup/KesIcon.h"

class KesIconifyIcon : public KesIcon {
public:
    /// An answer larger than this is refused (one icon's JSON is a few kilobytes).
    static constexpr qint64 kMaxAnswerBytes = 2 * 1024 * 1024;
    static constexpr qint64 kIdleTimeoutMs = 10'000;
    static constexpr qint64 kTotalTimeoutMs = 20'000;

    QStringList prefixes() const override;
    /// The service's base address: the defaults key IconifyBase when set, else the configuration
    /// constant "IconifyBase", else the public service.
    static QString serviceBaseUrl();
    /// Whether the text is a payload this kind loads: "set:name", each lower-case letters and digits
    /// joined by single dashes.
    static bool isValidPayload(const QString &payload);

protected:
    void updateWithPrefixPayload(const QString &prefix, const QString &payload) override;

private:
    /// Steps after a 200 answer (fetched or cached): render, cache, store, notify.
    void applyIconSet(const QVariantMap &iconSet, const QString &name, const QString &payload);
    void handleAnswer(const QVariant &body, int status, const QString &name, const QString &payload);
};
