#pragma once

// The facts of one run of script work that every frame of the run shares: whether the `kestrix` action
// methods may run, the modifier keys, the action's match, the requested content types, the options and
// the stop token. Read from the script queue, the main thread and callback threads, so every property is
// guarded.

#include "Kes/actions/core/KesCancellationToken.h"
#include "Kes/runtime/KesOptionsSnapshot.h"

#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>

class KesJSRef;
class KesRuntimeInvocationState;
using KesRuntimeInvocationStatePtr = std::shared_ptr<KesRuntimeInvocationState>;

/// Device-independent modifier bits as scripts see them.
constexpr quint32 KesModifierFlagShift = 0x20000;
constexpr quint32 KesModifierFlagControl = 0x40000;
constexpr quint32 KesModifierFlagOption = 0x80000;
constexpr quint32 KesModifierFlagCommand = 0x100000;
constexpr quint32 KesModifierFlagsMask = 0x1E0000;

class KesRuntimeInvocationState {
public:
    using ModifierFlagsProvider = std::function<quint32()>;

    /// A new state with the live keyboard modifier flags of this moment.
    static KesRuntimeInvocationStatePtr stateWithMethodsEnabled(bool methodsEnabled);
    /// A new state with its own new stop token and the given flags.
    static KesRuntimeInvocationStatePtr stateWithMethodsEnabled(bool methodsEnabled, quint32 modifierFlags);

    /// The keyboard's modifier flags now, in the bits above (unmasked). The default reads the X11
    /// keyboard through Qt: Ctrl as command, Alt as option, Super as control; 0 without a GUI.
    static quint32 liveModifierFlags();
    /// Replaces the live reading (tests); an empty provider restores the default.
    static void setLiveModifierFlagsProvider(ModifierFlagsProvider provider);

    KesRuntimeInvocationState(bool methodsEnabled, KesCancellationTokenPtr stopToken);
    KesRuntimeInvocationState(const KesRuntimeInvocationState &) = delete;
    KesRuntimeInvocationState &operator=(const KesRuntimeInvocationState &) = delete;

    /// A copy with other modifier flags that shares this state's stop token, match, content types and
    /// options.
    KesRuntimeInvocationStatePtr stateWithModifierFlags(quint32 modifierFlags) const;

    bool methodsEnabled() const { return m_methodsEnabled; }
    const KesCancellationTokenPtr &stopToken() const { return m_stopToken; }

    quint32 modifierKeys() const;
    /// "shift", "option", "command", "control", each a bool.
    QVariantMap modifiers() const;
    /// Keeps only the four modifier bits and rebuilds modifiers().
    void setModifierFlags(quint32 flags);

    QString matchedText() const;
    void setMatchedText(const QString &text);
    std::shared_ptr<KesJSRef> regexResult() const;
    void setRegexResult(std::shared_ptr<KesJSRef> result);
    QSet<QString> requestedContentTypes() const;
    void setRequestedContentTypes(const QSet<QString> &types);
    /// The script `options` object, built once per state.
    std::shared_ptr<KesJSRef> options() const;
    void setOptions(std::shared_ptr<KesJSRef> options);
    KesOptionsSnapshotPtr optionsSnapshot() const;
    void setOptionsSnapshot(KesOptionsSnapshotPtr snapshot);

private:
    const bool m_methodsEnabled;
    const KesCancellationTokenPtr m_stopToken;

    mutable std::mutex m_mutex;
    quint32 m_modifierKeys = 0;
    QVariantMap m_modifiers;
    QString m_matchedText;
    std::shared_ptr<KesJSRef> m_regexResult;
    QSet<QString> m_requestedContentTypes;
    std::shared_ptr<KesJSRef> m_options;
    KesOptionsSnapshotPtr m_optionsSnapshot;
};
