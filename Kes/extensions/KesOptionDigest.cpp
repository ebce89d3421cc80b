/*
 * Builds one text per row and sorts the texts before hashing, so the order in which the rows
 * arrive does not change the digest.
 */
#include "Kes/extensions/KesOptionDigest.h"

#include "XVKit/XVDigest.h"

#include <QStringList>

QString KesOptionDigest(const QList<std::shared_ptr<KesdOptionValue>> &rows)
{
    QStringList texts;
    for (const std::shared_ptr<KesdOptionValue> &row : rows) {
        if (!row || row->identifier().isEmpty())
            continue;
        // The kind is part of the text, which keeps a boolean true apart from a string "1".
        const QString value = row->kind() == 2
                                  ? (row->boolValue() ? QStringLiteral("1") : QStringLiteral("0"))
                                  : row->stringValue();
        texts.append(row->identifier() + QChar(0x1f) + QString::number(row->kind()) + QChar(0x1f) + value);
    }
    if (texts.isEmpty())
        return QString();
    texts.sort(Qt::CaseSensitive);
    return QString::fromLatin1(XVSHA256(texts.join(QChar(0x1e)).toUtf8()).toHex());
}
