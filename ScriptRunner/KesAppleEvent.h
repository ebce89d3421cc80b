#pragma once

// An event sent into a script: class, identifier, target, return id, transaction and keyword
// parameters. The runner builds one to call a handler ('ascr'/'psbr' with the name under 'snam' and the
// parameters as the direct object '----').

#include "ScriptRunner/protocol/KesAppleEventDescriptor.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

struct KesAppleEvent {
    static constexpr std::uint32_t kClassAppleScript = KesFourCharCode("ascr");
    static constexpr std::uint32_t kIdCallSubroutine = KesFourCharCode("psbr");
    static constexpr std::uint32_t kKeySubroutineName = KesFourCharCode("snam");
    static constexpr std::uint32_t kKeyDirectObject = KesFourCharCode("----");
    static constexpr std::uint32_t kTypeProcessId = KesFourCharCode("kpid");
    static constexpr std::int32_t kAutoGenerateReturnId = -1;
    static constexpr std::int32_t kAnyTransactionId = 0;

    std::uint32_t eventClass = 0;
    std::uint32_t eventId = 0;
    KesAppleEventDescriptor target;
    std::int32_t returnId = kAutoGenerateReturnId;
    std::int32_t transactionId = kAnyTransactionId;
    QList<std::pair<std::uint32_t, KesAppleEventDescriptor>> parameters;

    /// A call of the named handler in a script of process pid: the name under 'snam' and, when there
    /// are any, the parameters in order as a list under the direct object.
    static KesAppleEvent subroutineCall(const QString &handlerName,
                                        const QList<KesAppleEventDescriptor> &params, std::int32_t pid)
    {
        KesAppleEvent event;
        event.eventClass = kClassAppleScript;
        event.eventId = kIdCallSubroutine;
        event.target = *KesAppleEventDescriptor::rawDescriptor(
            kTypeProcessId, QByteArray(reinterpret_cast<const char *>(&pid), sizeof pid));
        event.setParameter(kKeySubroutineName, KesAppleEventDescriptor::textDescriptor(handlerName));
        if (!params.isEmpty())
            event.setParameter(kKeyDirectObject, KesAppleEventDescriptor::listDescriptor(params));
        return event;
    }

    std::optional<KesAppleEventDescriptor> parameter(std::uint32_t keyword) const
    {
        for (const auto &[key, value] : parameters)
            if (key == keyword)
                return value;
        return std::nullopt;
    }
    void setParameter(std::uint32_t keyword, const KesAppleEventDescriptor &value)
    {
        for (auto &entry : parameters)
            if (entry.first == keyword) {
                entry.second = value;
                return;
            }
        parameters.append({keyword, value});
    }
};
