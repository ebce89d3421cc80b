#pragma once

// The settings' texts, looked up with the English text itself as the key. There are no translations yet,
// so the table answers the key; callers go through here so that one can be added in one place.

#include <QString>

class KesLocalizedStrings {
public:
    KesLocalizedStrings() = delete;

    static QString text(const QString &english);
    /// The count in the singular or plural text, "%1" replaced by the count: English plurals (one for
    /// exactly 1, other otherwise), so countText(1, "%1 update available", "%1 updates available") is
    /// "1 update available".
    static QString countText(qint64 count, const QString &one, const QString &other);
};
