#include "Kes/extensions/KesTransform.h"

#include "Kes/runtime/KesJSHelper.h"

#include <QHash>

#include <mutex>

namespace {

const QString kModule = QStringLiteral("@harrowind/tamber");
const QString kCaseModule = QStringLiteral("case-anything");

std::mutex &cacheMutex()
{
    static auto *mutex = new std::mutex; // leaked: used until exit
    return *mutex;
}

QHash<QString, QString> &cache()
{
    static auto *map = new QHash<QString, QString>;
    return *map;
}

QString orEmpty(const QString &text)
{
    return text.isNull() ? QLatin1String("") : text;
}

QVariant transformed(const QVariant &value, const std::function<QString(const QString &)> &block);

QVariantList transformedElements(const QVariantList &list,
                                 const std::function<QString(const QString &)> &block)
{
    QVariantList out;
    out.reserve(list.size());
    for (const QVariant &element : list) {
        // An array inside an array keeps its dictionaries as they are.
        if (element.typeId() == QMetaType::QVariantList || element.typeId() == QMetaType::QStringList)
            out.append(element);
        else
            out.append(transformed(element, block));
    }
    return out;
}

QVariant transformed(const QVariant &value, const std::function<QString(const QString &)> &block)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return value;
    return KesTransform::dictionaryTransformingKeysUsingBlock(value.toMap(), block);
}

} // namespace

QString KesTransform::std(const QString &key)
{
    {
        std::lock_guard lock(cacheMutex());
        const auto it = cache().constFind(key);
        if (it != cache().cend())
            return *it;
    }
    // Outside the lock: the module call waits for the internal script queue.
    const QString result = KesJSHelper::callStringFunction(QStringLiteral("standardizeKey"), kModule,
                                                           {key.isNull() ? QLatin1String("") : key});
    if (!result.isNull()) {
        std::lock_guard lock(cacheMutex());
        cache().insert(key, result);
    }
    return result;
}

QString KesTransform::kebabCase(const QString &text)
{
    return orEmpty(KesJSHelper::callStringFunction(QStringLiteral("kebabCase"), kCaseModule, {text}));
}

QString KesTransform::camelCase(const QString &text)
{
    return orEmpty(KesJSHelper::callStringFunction(QStringLiteral("camelCase"), kCaseModule, {text}));
}

QString KesTransform::lowerCase(const QString &text)
{
    return orEmpty(KesJSHelper::callStringFunction(
        QStringLiteral("lowerCase"), kCaseModule,
        {text, QVariantMap{{QStringLiteral("keepSpecialCharacters"), false}}}));
}

QVariant
KesTransform::dictionaryTransformingKeysUsingBlock(const QVariant &value,
                                                   const std::function<QString(const QString &)> &block)
{
    return transformed(value, block);
}

QVariantMap
KesTransform::dictionaryTransformingKeysUsingBlock(const QVariantMap &dictionary,
                                                   const std::function<QString(const QString &)> &block)
{
    QVariantMap out;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        QString key = block(it.key());
        if (key.isNull())
            key = it.key();
        const QVariant &value = it.value();
        if (value.typeId() == QMetaType::QVariantList)
            out.insert(key, transformedElements(value.toList(), block));
        else
            out.insert(key, transformed(value, block));
    }
    return out;
}

QVariantMap KesTransform::dictionaryWithStandardizedKeys(const QVariantMap &dictionary)
{
    return dictionaryTransformingKeysUsingBlock(dictionary, [](const QString &key) { return std(key); });
}
