#pragma once

// The work one racing thread does on a set of held-open invocations: a function, a timer or an external
// wait begun and ended on each, in turn. Shared by the invocation stress test and its ThreadSanitizer
// twin, which differ only in how the main queue is run.

#include "Kes/runtime/KesRuntimeInvocation.h"

#include <QString>

#include <vector>

namespace runtimetest {

inline void raceBeginsAndEnds(const std::vector<KesRuntimeInvocationPtr> &invocations, int worker, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        for (const KesRuntimeInvocationPtr &invocation : invocations) {
            const quint64 id = quint64(worker) * 1'000'000 + quint64(round);
            switch ((round + worker) % 3) {
            case 0:
                invocation->beginFunction(id, QStringLiteral("f"));
                invocation->endFunction(id, QStringLiteral("f"));
                invocation->settleIfIdle(QStringLiteral("success"));
                break;
            case 1:
                invocation->beginTimer(id, QStringLiteral("t"));
                invocation->endTimer(id, QStringLiteral("t"));
                break;
            default:
                invocation->beginExternalWait(QStringLiteral("w"));
                invocation->endExternalWait(QStringLiteral("w"));
                break;
            }
        }
    }
}

} // namespace runtimetest
