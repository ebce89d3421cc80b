#pragma once

// The frames of a script error's "stack", in the lines of the module's own source: the module loader's
// wrapper puts every module five lines down.

#include "Platform/javascript/JSValue.h"

#include <QStringList>

#include <optional>

class KesJSStackTrace {
public:
    KesJSStackTrace() = delete;

    /// Lines of the wrapper above a module's first source line.
    static constexpr int kModuleWrapperLines = 5;

    /// The frames as "file:line:column"; frames of native code are dropped, frames without a position
    /// kept as they are. Nothing when the value has no string "stack". On the queue of the value's context.
    static std::optional<QStringList> frames(const platform::JSValue &error);
};
