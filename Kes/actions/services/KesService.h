#pragma once

// One config-declared action: its title, identifier, icon and flags, and what it performs. The plain
// service (an action dictionary of no kind) performs nothing: its node shows but cannot be pressed. The
// kinds derive from it (KesServiceKind), run the base initialisation first and then read their own keys
// from the action dictionary and, for those keys, the extension root (a top-level action inherits what the
// root declares).
//
// Every kind performs by calling the exported `main` of a small script module in the action phase
// (performScriptModule): generated modules embed their settings as a JSON literal named `spec`
// (moduleSourceWithSpec), never as pasted configuration text. Immutable once made.

#include "Kes/actions/core/KesCancellationToken.h"
#include "Kes/actions/core/KesExecutionResult.h"
#include "Kes/actions/perform/KesActionFlags.h"
#include "Platform/foundation/KesError.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KesEvent;
class KesExtension;
class KesIcon;
class KesJSRef;

class KesService {
public:
    using Completion = std::function<void(const KesExecutionResultPtr &result)>;

    /// A plain service; null with the error.
    static std::shared_ptr<KesService> serviceWithPlist(const QVariantMap &dictionary,
                                                        const std::optional<QVariantMap> &fallback,
                                                        const std::shared_ptr<const KesExtension> &extension,
                                                        KesErrorPtr *error);
    KesService();
    virtual ~KesService();
    KesService(const KesService &) = delete;
    KesService &operator=(const KesService &) = delete;

    /// The base initialisation: title (the extension's name for a top-level action without one; a
    /// submenu child must have one), identifier, flags over the extension's, icon.
    bool initWithPlist(const QVariantMap &dictionary, const std::optional<QVariantMap> &fallback,
                       const std::shared_ptr<const KesExtension> &extension, KesErrorPtr *error);

    const QString &localizedTitle() const { return m_localizedTitle; }
    const QString &identifier() const { return m_identifier; }
    const std::shared_ptr<const KesIcon> &icon() const { return m_icon; }
    const KesActionFlagsPtr &flags() const { return m_flags; }

    /// A plain service performs nothing; every kind answers false here.
    virtual bool isPlainService() const { return true; }
    /// Whether the work runs off the main thread (every kind).
    virtual bool background() const { return false; }
    /// The call dictionary, the option values (secrets included), the event, the run's stop token and
    /// the completion, to be called once. The plain service does nothing.
    virtual void performWithInput(const QVariantMap &input, const QVariantMap &options,
                                  const std::shared_ptr<KesEvent> &event,
                                  const KesCancellationTokenPtr &stopToken, Completion completion);

    /// Module source starting with `const spec = <the settings as JSON>;` followed by the body. Line and
    /// paragraph separators are escaped too, so the literal stays one script token whatever the settings
    /// hold.
    static QString moduleSourceWithSpec(const QVariantMap &spec, const QString &body);
    /// The generated module's exports in the shared shim context; null when they are not an object. Not
    /// on the runtime queue (it waits for it).
    static std::shared_ptr<KesJSRef> loadServiceModule(const QString &source);
    /// Calls `main` of the module's exports with the arguments in the action phase, under the current
    /// runtime host and the current frame's run (its stop token and modifier keys); without a current host
    /// completes at once with a general failure of the reason.
    static void performScriptModule(const std::shared_ptr<KesJSRef> &exports, const QVariantList &arguments,
                                    const std::shared_ptr<KesEvent> &event, const QString &debugName,
                                    const QString &noHostReason, Completion completion);

private:
    QString m_localizedTitle;
    QString m_identifier;
    std::shared_ptr<const KesIcon> m_icon;
    KesActionFlagsPtr m_flags;
};

using KesServicePtr = std::shared_ptr<KesService>;
