#pragma once

// The look-ups behind the `util` methods that other services answer: localisation of built-in extension
// names, the spell checker and the dictionary. The script object hands its arguments over unchanged and
// returns the results; the services install their implementation at start-up
// (KesExtensionUtils::setLookups). Without one, the answers are the "not available" ones below.

#include "Platform/javascript/JSValue.h"

#include <QString>
#include <QVariant>

#include <memory>

class KesExtensionUtilsLookups {
public:
    virtual ~KesExtensionUtilsLookups();

    /// The localized name of the built-in extension whose canonical name is the text, else the
    /// application's own localized string for the text, else the text.
    virtual QString localize(const QString &text) const;
    /// Arguments are script values as the script passed them; results are script values of their
    /// context (or empty for "nothing"). On the calling script's queue.
    virtual platform::JSValue hasDictionaryDefinition(const platform::JSContextPtr &context,
                                                      const platform::JSValue &text) const;
    virtual platform::JSValue getDictionaryDefinition(const platform::JSContextPtr &context,
                                                      const platform::JSValue &text) const;
    virtual platform::JSValue getSpellingLanguages(const platform::JSContextPtr &context) const;
    virtual platform::JSValue getPreferredSpellingLanguages(const platform::JSContextPtr &context) const;
    virtual platform::JSValue checkSpelling(const platform::JSContextPtr &context,
                                            const platform::JSValue &text,
                                            const platform::JSValue &options) const;
    virtual platform::JSValue getSpellingGuesses(const platform::JSContextPtr &context,
                                                 const platform::JSValue &text,
                                                 const platform::JSValue &options) const;
};

using KesExtensionUtilsLookupsPtr = std::shared_ptr<const KesExtensionUtilsLookups>;
