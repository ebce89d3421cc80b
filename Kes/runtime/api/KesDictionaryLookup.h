#pragma once

// The dictionary functions behind `util.hasDictionaryDefinition` and `util.getDictionaryDefinition`: a
// text has a definition only when the whole of it is one dictionary term (platform::DictionaryService).
// Run on the calling thread; refusals throw into the calling script.

#include "Platform/javascript/JSValue.h"

#include <QString>

#include <optional>

class KesDictionaryLookup {
public:
    KesDictionaryLookup() = delete;

    static bool hasDictionaryDefinition(const platform::JSValue &text);
    /// The plain-text definition; none when the text is not one whole term or has none.
    static std::optional<QString> dictionaryDefinition(const platform::JSValue &text);

    /// The text must be a string (else it throws "<name>: text must be a string"); true when it is
    /// non-empty and one dictionary term from its start to its end.
    static bool wholeTextIsTerm(const platform::JSValue &text, const QString &name);
};
