/*
 * Holds the facts shared by the frames of one script run and samples the keyboard for them. A
 * factory call makes a state with a fresh stop token, while stateWithModifierFlags derives one
 * that keeps the token, so cancelling either cancels both. Two locks are in play: m_mutex guards
 * one state's changeable properties, and a process-wide mutex guards the replaceable modifier
 * provider. The enabled flag and the token are const and are read without a lock.
 */
#include "Kes/runtime/KesRuntimeInvocationState.h"

#include "Kes/runtime/KesJSRef.h"

#include <QGuiApplication>

namespace {

std::mutex &providerMutex()
{
    // Allocated once and never freed, so the lock outlives static destruction and late callers can
    // still take it.
    static auto *mutex = new std::mutex;
    return *mutex;
}

KesRuntimeInvocationState::ModifierFlagsProvider &provider()
{
    static auto *stored = new KesRuntimeInvocationState::ModifierFlagsProvider;
    return *stored;
}

quint32 keyboardModifierFlags()
{
    // queryKeyboardModifiers needs a GUI application; the harness runs without one.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return 0;
    // Queries the window system rather than the last event received, so keys pressed while another
    // application has focus count too.
    const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
    quint32 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= KesModifierFlagShift;
    // Ctrl held with Shift gives 0x20000 | 0x100000 = 0x120000.
    if (modifiers & Qt::ControlModifier)
        flags |= KesModifierFlagCommand;
    if (modifiers & Qt::AltModifier)
        flags |= KesModifierFlagOption;
    if (modifiers & Qt::MetaModifier)
        flags |= KesModifierFlagControl;
    return flags;
}

} // namespace

KesRuntimeInvocationStatePtr KesRuntimeInvocationState::stateWithMethodsEnabled(bool methodsEnabled)
{
    return stateWithMethodsEnabled(methodsEnabled, liveModifierFlags());
}

KesRuntimeInvocationStatePtr KesRuntimeInvocationState::stateWithMethodsEnabled(bool methodsEnabled,
                                                                                quint32 modifierFlags)
{
    auto state =
        std::make_shared<KesRuntimeInvocationState>(methodsEnabled, std::make_shared<KesCancellationToken>());
    state->setModifierFlags(modifierFlags);
    return state;
}

quint32 KesRuntimeInvocationState::liveModifierFlags()
{
    // The provider is copied under the lock and called after its release. A provider that itself
    // calls setLiveModifierFlagsProvider would otherwise deadlock on the non-recursive mutex.
    ModifierFlagsProvider current;
    {
        std::lock_guard lock(providerMutex());
        current = provider();
    }
    return current ? current() : keyboardModifierFlags();
}

void KesRuntimeInvocationState::setLiveModifierFlagsProvider(ModifierFlagsProvider newProvider)
{
    std::lock_guard lock(providerMutex());
    provider() = std::move(newProvider);
}

KesRuntimeInvocationState::KesRuntimeInvocationState(bool methodsEnabled, KesCancellationTokenPtr stopToken)
    : m_methodsEnabled(methodsEnabled), m_stopToken(std::move(stopToken))
{
    // Fills the map at once, so modifiers() has its four keys even before real flags are set.
    setModifierFlags(0);
}

KesRuntimeInvocationStatePtr KesRuntimeInvocationState::stateWithModifierFlags(quint32 modifierFlags) const
{
    auto copy = std::make_shared<KesRuntimeInvocationState>(m_methodsEnabled, m_stopToken);
    copy->setModifierFlags(modifierFlags);
    // Only the source needs locking here, because no other thread can see the copy yet. Later
    // setter calls on either state leave the other unchanged.
    std::lock_guard lock(m_mutex);
    copy->m_matchedText = m_matchedText;
    copy->m_regexResult = m_regexResult;
    copy->m_requestedContentTypes = m_requestedContentTypes;
    copy->m_options = m_options;
    copy->m_optionsSnapshot = m_optionsSnapshot;
    return copy;
}

quint32 KesRuntimeInvocationState::modifierKeys() const
{
    std::lock_guard lock(m_mutex);
    return m_modifierKeys;
}

QVariantMap KesRuntimeInvocationState::modifiers() const
{
    std::lock_guard lock(m_mutex);
    return m_modifiers;
}

void KesRuntimeInvocationState::setModifierFlags(quint32 flags)
{
    // For example, 0x120001 is masked to 0x120000, which makes "shift" and "command" true and the
    // other two false.
    const quint32 masked = flags & KesModifierFlagsMask;
    QVariantMap modifiers{
        {QStringLiteral("shift"), (masked & KesModifierFlagShift) != 0},
        {QStringLiteral("option"), (masked & KesModifierFlagOption) != 0},
        {QStringLiteral("command"), (masked & KesModifierFlagCommand) != 0},
        {QStringLiteral("control"), (masked & KesModifierFlagControl) != 0},
    };
    // The map is built before locking, then number and map change together, so no reader finds
    // them half updated. Separate calls to modifierKeys() and modifiers() may still fall on either
    // side of a change.
    std::lock_guard lock(m_mutex);
    m_modifierKeys = masked;
    m_modifiers = std::move(modifiers);
}

QString KesRuntimeInvocationState::matchedText() const
{
    std::lock_guard lock(m_mutex);
    return m_matchedText;
}

void KesRuntimeInvocationState::setMatchedText(const QString &text)
{
    std::lock_guard lock(m_mutex);
    m_matchedText = text;
}

std::shared_ptr<KesJSRef> KesRuntimeInvocationState::regexResult() const
{
    std::lock_guard lock(m_mutex);
    return m_regexResult;
}

void KesRuntimeInvocationState::setRegexResult(std::shared_ptr<KesJSRef> result)
{
    std::lock_guard lock(m_mutex);
    m_regexResult = std::move(result);
}

QSet<QString> KesRuntimeInvocationState::requestedContentTypes() const
{
    std::lock_guard lock(m_mutex);
    return m_requestedContentTypes;
}

void KesRuntimeInvocationState::setRequestedContentTypes(const QSet<QString> &types)
{
    std::lock_guard lock(m_mutex);
    m_requestedContentTypes = types;
}

std::shared_ptr<KesJSRef> KesRuntimeInvocationState::options() const
{
    std::lock_guard lock(m_mutex);
    return m_options;
}

void KesRuntimeInvocationState::setOptions(std::shared_ptr<KesJSRef> options)
{
    std::lock_guard lock(m_mutex);
    m_options = std::move(options);
}

KesOptionsSnapshotPtr KesRuntimeInvocationState::optionsSnapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_optionsSnapshot;
}

void KesRuntimeInvocationState::setOptionsSnapshot(KesOptionsSnapshotPtr snapshot)
{
    std::lock_guard lock(m_mutex);
    m_optionsSnapshot = std::move(snapshot);
}
