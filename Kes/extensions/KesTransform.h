#pragma once

// Key and case transforms of configuration reading. `std` is the one form in which configuration keys
// are compared (the configuration module's "standardizeKey": "Show As", "show as" and "showAs" are all
// "show as"); its results are cached for the process. The case functions are case-anything's.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class KesTransform {
public:
    KesTransform() = delete;

    /// The standardized form of a configuration key; null when the module gives no string.
    static QString std(const QString &key);
    static QString kebabCase(const QString &text);
    static QString camelCase(const QString &text);
    /// Lower case with special characters dropped.
    static QString lowerCase(const QString &text);

    /// A copy of the value with every key of every dictionary replaced by the block's result: values that
    /// are dictionaries, and dictionaries that are elements of an array; an array inside an array is kept
    /// as it is. A value that is not a dictionary is returned unchanged.
    static QVariant
    dictionaryTransformingKeysUsingBlock(const QVariant &value,
                                         const std::function<QString(const QString &)> &block);
    static QVariantMap
    dictionaryTransformingKeysUsingBlock(const QVariantMap &dictionary,
                                         const std::function<QString(const QString &)> &block);
    static QVariantMap dictionaryWithStandardizedKeys(const QVariantMap &dictionary);
};
