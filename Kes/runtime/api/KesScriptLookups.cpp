/*
 * Answers the look-up methods by passing the script's arguments on to KesDictionaryLookup and
 * KesSpelling and wrapping their plain results as values of the given context. The class keeps no
 * state between calls.
 */
#include "Kes/runtime/api/KesScriptLookups.h"

#include "Kes/runtime/api/KesDictionaryLookup.h"
#include "Kes/runtime/api/KesSpelling.h"
#include "Platform/javascript/JSContext.h"

platform::JSValue KesScriptLookups::hasDictionaryDefinition(const platform::JSContextPtr &context,
                                                            const platform::JSValue &text) const
{
    // The text goes on as a script value, not as a string, so how other types are read is decided
    // in KesDictionaryLookup.
    return context->makeBoolean(KesDictionaryLookup::hasDictionaryDefinition(text));
}

platform::JSValue KesScriptLookups::getDictionaryDefinition(const platform::JSContextPtr &context,
                                                            const platform::JSValue &text) const
{
    const std::optional<QString> definition = KesDictionaryLookup::dictionaryDefinition(text);
    // No definition gives the empty value, which differs from an empty string: a definition that
    // is present but empty still comes back as a string.
    return definition ? context->makeString(*definition) : platform::JSValue();
}

platform::JSValue KesScriptLookups::getSpellingLanguages(const platform::JSContextPtr &context) const
{
    return context->makeValue(KesSpelling::spellingLanguages());
}

platform::JSValue KesScriptLookups::getPreferredSpellingLanguages(const platform::JSContextPtr &context) const
{
    return context->makeValue(KesSpelling::preferredSpellingLanguages());
}

platform::JSValue KesScriptLookups::checkSpelling(const platform::JSContextPtr &context,
                                                  const platform::JSValue &text,
                                                  const platform::JSValue &options) const
{
    return context->makeBoolean(KesSpelling::checkSpelling(text, options));
}

platform::JSValue KesScriptLookups::getSpellingGuesses(const platform::JSContextPtr &context,
                                                       const platform::JSValue &text,
                                                       const platform::JSValue &options) const
{
    // Takes the same text and options as checkSpelling but returns the guesses themselves, not a
    // boolean.
    return context->makeValue(KesSpelling::spellingGuesses(text, options));
}
