/*
 * Answers each look-up as if no service were installed: text comes back unchanged, the two
 * yes-or-no questions get fixed booleans, and the list questions get arrays without entries. All
 * the methods are virtual, so an implementation can override just the look-ups it supports and
 * inherit these answers for the rest. Results other than the localized text and the empty
 * definition are made through the context passed in.
 */
#include "Kes/runtime/KesExtensionUtilsLookups.h"

#include "Platform/javascript/JSContext.h"

KesExtensionUtilsLookups::~KesExtensionUtilsLookups() = default;

QString KesExtensionUtilsLookups::localize(const QString &text) const
{
    return text;
}

platform::JSValue KesExtensionUtilsLookups::hasDictionaryDefinition(const platform::JSContextPtr &context,
                                                                    const platform::JSValue &) const
{
    return context->makeBoolean(false);
}

platform::JSValue KesExtensionUtilsLookups::getDictionaryDefinition(const platform::JSContextPtr &,
                                                                    const platform::JSValue &) const
{
    // An empty value is the "nothing" result. It needs no context, which is why that parameter is
    // unnamed here.
    return {};
}

platform::JSValue KesExtensionUtilsLookups::getSpellingLanguages(const platform::JSContextPtr &context) const
{
    return context->makeArray();
}

platform::JSValue
KesExtensionUtilsLookups::getPreferredSpellingLanguages(const platform::JSContextPtr &context) const
{
    return context->makeArray();
}

platform::JSValue KesExtensionUtilsLookups::checkSpelling(const platform::JSContextPtr &context,
                                                          const platform::JSValue &,
                                                          const platform::JSValue &) const
{
    // Without a spell checker nothing counts as misspelt.
    return context->makeBoolean(true);
}

platform::JSValue KesExtensionUtilsLookups::getSpellingGuesses(const platform::JSContextPtr &context,
                                                               const platform::JSValue &,
                                                               const platform::JSValue &) const
{
    return context->makeArray();
}
