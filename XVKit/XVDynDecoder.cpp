#include "XVKit/XVDynDecoder.h"

#include "XVKit/XVDataEncoding.h"
#include "XVKit/XVRegexUtils.h"
#include "XVKit/XVStringTransform.h"

#include <QHash>

#include <mutex>
#include <utility>

namespace {

// Single characters of the encoded form that stand for common keys and values.
const QHash<QString, QString> &abbreviations()
{
    static const auto *table = new QHash<QString, QString>{
        {QStringLiteral("0"), QStringLiteral("UTTypeConformsTo")},
        {QStringLiteral("1"), QStringLiteral("public.filename-extension")},
        {QStringLiteral("2"), QStringLiteral("com.apple.ostype")},
        {QStringLiteral("3"), QStringLiteral("public.mime-type")},
        {QStringLiteral("4"), QStringLiteral("com.apple.nspboard-type")},
        {QStringLiteral("5"), QStringLiteral("public.url-scheme")},
        {QStringLiteral("6"), QStringLiteral("public.data")},
        {QStringLiteral("7"), QStringLiteral("public.text")},
        {QStringLiteral("8"), QStringLiteral("public.plain-text")},
        {QStringLiteral("9"), QStringLiteral("public.utf16-plain-text")},
        {QStringLiteral("A"), QStringLiteral("com.apple.traditional-mac-plain-text")},
        {QStringLiteral("B"), QStringLiteral("public.image")},
        {QStringLiteral("C"), QStringLiteral("public.video")},
        {QStringLiteral("D"), QStringLiteral("public.audio")},
        {QStringLiteral("E"), QStringLiteral("public.directory")},
        {QStringLiteral("F"), QStringLiteral("public.folder")},
    };
    return *table;
}

QString expanded(const QString &text)
{
    const QString unabbreviated = abbreviations().value(text, text);
    QString result = unabbreviated;
    result.replace(QStringLiteral("\\,"), QStringLiteral(","));
    result.replace(QStringLiteral("\\:"), QStringLiteral(":"));
    result.replace(QStringLiteral("\\="), QStringLiteral("="));
    return result;
}

// Runs of characters other than the separator and backslash, a backslash and the character after it
// counting as one character.
const QString kFieldPattern = QStringLiteral("((?:[^:\\\\]|\\\\.)+)");
const QString kPairPattern = QStringLiteral("((?:[^=\\\\]|\\\\.)+)");
const QString kValuePattern = QStringLiteral("((?:[^,\\\\]|\\\\.)+)");

XVDynDecoder::Tags decode(const QString &identifier)
{
    XVDynDecoder::Tags tags;
    const QString payload = XVStringTransform::removePrefix(identifier, QStringLiteral("dyn.a"));
    if (payload.isNull())
        return tags;
    const QString text = XVStringTransform::removePrefix(Transform::stringByDecodingBase32String(payload),
                                                         QStringLiteral("?"));
    if (text.isNull())
        return tags;
    for (const QString &field : xv_componentsMatchedByRegex(text, kFieldPattern)) {
        const QStringList pair = xv_componentsMatchedByRegex(field, kPairPattern);
        if (pair.size() != 2)
            continue;
        QStringList values;
        for (const QString &value : xv_componentsMatchedByRegex(pair.at(1), kValuePattern))
            values.append(expanded(value));
        // A later field with the same key replaces the earlier one's values.
        tags.insert(expanded(pair.at(0)), values);
    }
    return tags;
}

} // namespace

std::shared_ptr<const XVDynDecoder::Tags> XVDynDecoder::decodeUTI(const QString &identifier)
{
    // Process-wide and never destroyed, so no exit-time destructor races a late caller.
    static auto *mutex = new std::mutex;
    static auto *cache = new QHash<QString, std::shared_ptr<const Tags>>;

    {
        const std::lock_guard lock(*mutex);
        if (const auto it = cache->constFind(identifier); it != cache->constEnd())
            return *it;
    }
    // Decoded outside the lock; should two threads decode the same identifier, the first stored wins.
    auto tags = std::make_shared<const Tags>(decode(identifier));
    const std::lock_guard lock(*mutex);
    auto it = cache->find(identifier);
    if (it == cache->end())
        it = cache->insert(identifier, std::move(tags));
    return *it;
}
