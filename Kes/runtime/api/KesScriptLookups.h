#pragma once

// The spell checker and the dictionary behind the `util` look-up methods (KesSpelling,
// KesDictionaryLookup); localisation stays the base class's. Installed with the script objects at start-up.

#include "Kes/runtime/KesExtensionUtilsLookups.h"

class KesScriptLookups : public KesExtensionUtilsLookups {
public:
    platform::JSValue hasDictionaryDefinition(const platform::JSContextPtr &context,
                                              const platform::JSValue &text) const override;
    platform::JSValue getDictionaryDefinition(const platform::JSContextPtr &context,
                                              const platform::JSValue &text) const override;
    platform::JSValue getSpellingLanguages(const platform::JSContextPtr &context) const override;
    platform::JSValue getPreferredSpellingLanguages(const platform::JSContextPtr &context) const override;
    platform::JSValue checkSpelling(const platform::JSContextPtr &context, const platform::JSValue &text,
                                    const platform::JSValue &options) const override;
    platform::JSValue getSpellingGuesses(const platform::JSContextPtr &context, const platform::JSValue &text,
                                         const platform::JSValue &options) const override;
};
