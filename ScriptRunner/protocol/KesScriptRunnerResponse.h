#pragma once

// The runner's answer to one request: success with an optional result, or failure with an optional
// script error number and a message. Immutable once made, so it is shared between threads freely.

#include "ScriptRunner/protocol/KesAppleEventDescriptor.h"
#include "ScriptRunner/protocol/KesRunnerValue.h"

#include <QString>

#include <memory>
#include <optional>

class KesScriptRunnerResponse;
using KesScriptRunnerResponsePtr = std::shared_ptr<const KesScriptRunnerResponse>;

/// What the runner answers when this system has no engine for the scripts; callers tell it apart from a
/// script that failed to load with isEngineUnavailable().
inline constexpr const char *kKesScriptEngineUnavailableMessage =
    "AppleScript is not available on this system";
/// The script error number of a handler the script does not have.
inline constexpr qint64 kKesHandlerNotFoundErrorNumber = -1708;

class KesScriptRunnerResponse {
public:
    static KesScriptRunnerResponsePtr
    responseWithResultDescriptor(const std::optional<KesAppleEventDescriptor> &descriptor);
    /// A text result; a null string gives success without a result.
    static KesScriptRunnerResponsePtr responseWithResultString(const QString &string);
    static KesScriptRunnerResponsePtr responseWithErrorNumber(std::optional<qint64> number,
                                                              const QString &message);

    bool isSuccess() const { return m_success; }
    const std::optional<KesAppleEventDescriptor> &resultDescriptor() const { return m_resultDescriptor; }
    std::optional<qint64> errorNumber() const { return m_errorNumber; }
    QString errorMessage() const { return m_errorMessage; }

    bool isHandlerNotFound() const { return m_errorNumber == kKesHandlerNotFoundErrorNumber; }
    /// A failure without number whose message says the system has no script engine.
    bool isEngineUnavailable() const;

    /// The archived form: a map under "success", "resultDescriptor", "errorNumber", "errorMessage".
    KesRunnerValue archive() const;
    static KesScriptRunnerResponsePtr unarchive(const KesRunnerValue &value, QString *reason = nullptr);

private:
    bool m_success = false;
    std::optional<KesAppleEventDescriptor> m_resultDescriptor;
    std::optional<qint64> m_errorNumber;
    QString m_errorMessage;
};
