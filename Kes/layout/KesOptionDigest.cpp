/*
 * Turns the option rows of one action into text lines and hashes them sorted, so the order in
 * which rows arrive has no effect on the digest. Rows that are null or lack an identifier are left
 * out.
 */
#include "Kes/layout/KesOptionDigest.h"

#include "XVKit/XVDigest.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr char16_t kUnitSeparator = 0x1f;
constexpr char16_t kRecordSeparator = 0x1e;
constexpr qint32 kBooleanKind = 2;

} // namespace

QString KesOptionDigest(const QList<std::shared_ptr<KesdOptionValue>> &values)
{
    QStringList lines;
    for (const std::shared_ptr<KesdOptionValue> &value : values) {
        if (!value || value->identifier().isEmpty())
            continue;
        // A row of kind 2 counts through its boolean alone: identifier "a" with true gives the
        // line a, US, 2, US, 1, whatever its string value holds.
        const QString text = value->kind() == kBooleanKind
                                 ? (value->boolValue() ? QStringLiteral("1") : QStringLiteral("0"))
                                 : value->stringValue();
        lines.append(value->identifier() + QChar(kUnitSeparator) + QString::number(value->kind()) +
                     QChar(kUnitSeparator) + text);
    }
    if (lines.isEmpty())
        return QString();
    // QString's operator< compares UTF-16 code units: no locale, case folding or normalisation.
    std::sort(lines.begin(), lines.end(), [](const QString &a, const QString &b) { return a < b; });
    return XVSHA256Hex(lines.join(QChar(kRecordSeparator)));
}
