#pragma once

// The kinds of config-declared actions, in the order they are tried: the first kind with any of its
// sentinel keys in an action dictionary wins. Each kind's own class installs its maker; a dictionary of a
// kind whose maker is not installed fails to load with "%@ actions are not available." (never shown as an
// action that silently does nothing).
//
//   1 KesServiceService     "Service Name"
//   2 KesURLService         "URL"
//   3 KesKeyComboService    "Key Combo", "Key Combos"
//   4 KesAppleScriptService "AppleScript File", "AppleScript", "AppleScript Call"
//   5 KesShellScriptService "Shell Script", "Shell Script File"
//   6 KesJavaScriptService  "JavaScript File", "JavaScript"
//   7 KesShortcutService    "Shortcut Name"

#include "Platform/foundation/KesError.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KesExtension;
class KesService;

struct KesServiceKind {
    /// Makes the kind's service from the action dictionary and the fallback (the extension root for a
    /// top-level action); null with the error.
    using Maker = std::function<std::shared_ptr<KesService>(
        const QVariantMap &dictionary, const std::optional<QVariantMap> &fallback,
        const std::shared_ptr<const KesExtension> &extension, KesErrorPtr *error)>;

    QString className;
    /// What the user calls the kind ("URL", "Shell script").
    QString displayName;
    /// In display spelling; standardized at each look-up.
    QStringList sentinelKeys;

    /// The seven kinds in their order, built once.
    static const QList<KesServiceKind> &kinds();
    /// Installs (or, empty, removes) the maker of a kind. Any thread.
    static void setMaker(const QString &className, Maker maker);
    static Maker maker(const QString &className);
};

/// The kind whose sentinel key the action dictionary (standardized keys) holds first; null for none. The
/// fallback is never consulted.
const KesServiceKind *KesServiceClassForDictionary(const QVariantMap &dictionary);
