#include "Kes/capture/KesClickSequence.h"

#include "Kes/capture/KesCursorInfo.h"
#include "Kes/capture/KesPolicy.h"
#include "Kes/capture/KesPolicyManifest.h"
#include "Kes/shell/core/KesLogger.h"
#include "Platform/keyboard/Keyboard.h"
#include "XVKit/XVSystemQueries.h"

#include <atomic>

namespace {

std::atomic<quint64> &nextSequenceSerial()
{
    static std::atomic<quint64> serial{0};
    return serial;
}

} // namespace

KesClickSequence::KesClickSequence(Mock) : m_mock(true) {}

KesClickSequence::KesClickSequence(qint64 windowNumber)
    : m_log(KesLogger::scopedLogger()), m_windowNumber(windowNumber),
      m_sequenceNumber(nextSequenceSerial().fetch_add(1)), m_cursors(QSet<QString>())
{
    m_log->logSignedInteger(m_windowNumber, QStringLiteral("sequence.windowNumber"));
    m_log->logUnsignedInteger(m_sequenceNumber, QStringLiteral("sequence.serial"));
    captureCursor();
    m_timeStart = QDateTime::currentDateTimeUtc();
    m_log->logObject(m_timeStart, QStringLiteral("global.time.start"));
    m_locationStart = XVPoint::currentFlippedMouseLocation();
    m_log->logPoint(m_locationStart.cgPoint(), QStringLiteral("global.location.start"));
    m_modifierFlagsStart = platform::Keyboard::shared()->currentModifierFlags();
    m_log->logFlags(m_modifierFlagsStart, QStringLiteral("global.modifiers.start"));
    m_activePid = XVMenuBarOwnerPid();
    m_activeApp = XVBundleIdentifierForPid(m_activePid);
    m_activeAppName = XVLocalizedNameForPid(m_activePid);
    m_log->logAppPid(m_activePid, m_activeApp, m_activeAppName, QStringLiteral("app.active"));
}

KesClickSequencePtr KesClickSequence::sequenceWithWindowNumber(qint64 windowNumber)
{
    auto sequence = std::make_shared<KesClickSequence>(windowNumber);
    const bool allowed = KesPolicy::sharedInstance()->checkPolicy(
        QStringLiteral("app"), true, KesPolicyManifest::forApp(sequence->m_activeApp), sequence->m_log.get());
    if (!allowed)
        sequence->m_log->setFailReason(QStringLiteral("The (active) app is excluded"), sequence->m_activeApp);
    sequence->m_log->flush(QStringLiteral("ClickSequence"));
    return allowed ? sequence : nullptr;
}

KesClickSequencePtr KesClickSequence::syntheticSequence()
{
    auto sequence = std::make_shared<KesClickSequence>(0);
    sequence->m_synthetic = true;
    sequence->m_log->flush(QStringLiteral("SyntheticEventCreate"));
    return sequence;
}

KesClickSequencePtr KesClickSequence::mockSequence()
{
    return KesClickSequencePtr(new KesClickSequence(Mock{}));
}

void KesClickSequence::captureCursor()
{
    if (m_synthetic || !m_cursors)
        return;
    if (const KesCursorInfoPtr info = KesCursorInfo::currentCursorInfo())
        m_cursors->insert(info->description());
}

void KesClickSequence::dragged()
{
    captureCursor();
    m_timeDragged = QDateTime::currentDateTimeUtc();
}

QString KesClickSequence::description() const
{
    return QStringLiteral("[seq %1]").arg(m_sequenceNumber);
}
