#include "Kes/runtime/api/KesDictionaryLookup.h"

#include "Kes/runtime/KesJSBuiltinFunctions.h"
#include "Platform/dictionary/DictionaryService.h"

bool KesDictionaryLookup::wholeTextIsTerm(const platform::JSValue &text, const QString &name)
{
    if (!text.isString()) {
        KesThrowJSException(QStringLiteral("%@: text must be a string"), name);
        return false;
    }
    const QString string = text.toString();
    if (string.isEmpty())
        return false;
    const platform::DictionaryService::Range range =
        platform::DictionaryService::shared()->termRangeInString(string, 0);
    return range.location == 0 && range.length == string.size();
}

bool KesDictionaryLookup::hasDictionaryDefinition(const platform::JSValue &text)
{
    return wholeTextIsTerm(text, QStringLiteral("hasDictionaryDefinition"));
}

std::optional<QString> KesDictionaryLookup::dictionaryDefinition(const platform::JSValue &text)
{
    if (!wholeTextIsTerm(text, QStringLiteral("getDictionaryDefinition")))
        return std::nullopt;
    const QString definition = platform::DictionaryService::shared()->textDefinition(text.toString());
    if (definition.isNull())
        return std::nullopt;
    return definition;
}
