/*
 * Maps a runtime phase to its readable name.
 */
#include "Kes/runtime/KesRuntimePhase.h"

QString KesRuntimePhaseName(KesRuntimePhase phase)
{
    switch (phase) {
    case KesRuntimePhase::None:
        return QStringLiteral("none");
    case KesRuntimePhase::ConfigLoading:
        return QStringLiteral("config loading");
    case KesRuntimePhase::Population:
        return QStringLiteral("population");
    case KesRuntimePhase::Action:
        return QStringLiteral("action");
    case KesRuntimePhase::Auth:
        return QStringLiteral("auth");
    case KesRuntimePhase::Harness:
        return QStringLiteral("harness");
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers can warn
    // when a new phase lacks a name.
    return QStringLiteral("unknown");
}
