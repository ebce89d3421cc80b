#pragma once

// The kind of work a runtime frame runs; decides what its scripts may do (KesRuntimeFrame).

#include <QString>
#include <QtGlobal>

enum class KesRuntimePhase : quint32 {
    None = 0,
    ConfigLoading = 1,
    Population = 2,
    Action = 3,
    Auth = 4,
    Harness = 5,
};

/// The name written into log lines and invocation labels: "none", "config loading", "population",
/// "action", "auth", "harness"; "unknown" for any other value.
QString KesRuntimePhaseName(KesRuntimePhase phase);
