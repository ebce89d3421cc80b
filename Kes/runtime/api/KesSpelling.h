#pragma once

// The spelling functions behind the `util` methods getSpellingLanguages, getPreferredSpellingLanguages,
// checkSpelling and getSpellingGuesses. All of them use the shared spell checker (platform::SpellChecker)
// only on the serial spelling queue "com.harrowind.Kestrix.KesUtilSpelling", so a language set by one
// call holds for that call's check even when several scripts spell-check at once. Refusals throw into the
// calling script.

#include "Platform/dispatch/DispatchQueue.h"
#include "Platform/javascript/JSValue.h"

#include <QStringList>
#include <QVariantList>

class KesSpelling {
public:
    KesSpelling() = delete;

    static const platform::DispatchQueueRef &spellingQueue();
    /// Loads the preferred language's dictionary on the spelling queue, so that the first script check
    /// does not wait for it. Returns at once; called at launch.
    static void warmUpSpellChecker();

    /// {"code", "name"} per available language, each code once; the name in the language itself.
    static QVariantList spellingLanguages();
    /// The dictionaries that judge the user's preferred languages, in preferred order: the language's own,
    /// else the same language's in other regions; every available one when none matches.
    static QStringList preferredSpellingLanguages();
    /// True when the text has no misspelt word in the option "language"; false after a refusal.
    static bool checkSpelling(const platform::JSValue &text, const platform::JSValue &options);
    /// Guesses when the whole word is one misspelling, at most the option "limit" when that is above 0.
    static QStringList spellingGuesses(const platform::JSValue &word, const platform::JSValue &options);
};
