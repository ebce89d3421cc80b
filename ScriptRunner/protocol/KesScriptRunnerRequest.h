#pragma once

// One script for the runner: the source or a compiled script's path (used instead of the source when
// set), an optional handler with its parameters, and the application's number for log lines. The fields
// are read and written under a lock so that a request can be handed between threads.

#include "ScriptRunner/protocol/KesAppleEventDescriptor.h"
#include "ScriptRunner/protocol/KesRunnerValue.h"

#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class KesScriptRunnerRequest;
using KesScriptRunnerRequestPtr = std::shared_ptr<KesScriptRunnerRequest>;

class KesScriptRunnerRequest {
public:
    KesScriptRunnerRequest() = default;
    KesScriptRunnerRequest(const KesScriptRunnerRequest &other);
    KesScriptRunnerRequest &operator=(const KesScriptRunnerRequest &) = delete;

    static KesScriptRunnerRequestPtr requestWithSource(const QString &source);
    static KesScriptRunnerRequestPtr requestWithCompiledScriptPath(const QString &path);

    /// Null strings stand for nil.
    QString source() const;
    void setSource(const QString &source);
    QString compiledScriptPath() const;
    void setCompiledScriptPath(const QString &path);
    QString handlerName() const;
    void setHandlerName(const QString &name);
    std::optional<QList<KesAppleEventDescriptor>> parameters() const;
    void setParameters(const std::optional<QList<KesAppleEventDescriptor>> &parameters);
    quint64 requestId() const;
    void setRequestId(quint64 requestId);

    /// The archived form: a map under the keys "source", "compiledScriptPath", "handlerName",
    /// "parameters" (null for nil) and "requestId" (a signed 64-bit integer).
    KesRunnerValue archive() const;
    /// The request of an archived map, or nullptr when it has another key or a value of the wrong kind.
    static KesScriptRunnerRequestPtr unarchive(const KesRunnerValue &value, QString *reason = nullptr);

private:
    mutable std::mutex m_mutex;
    QString m_source;
    QString m_compiledScriptPath;
    QString m_handlerName;
    std::optional<QList<KesAppleEventDescriptor>> m_parameters;
    quint64 m_requestId = 0;
};
