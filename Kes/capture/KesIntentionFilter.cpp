#include "Kes/capture/KesIntentionFilter.h"

#include "Kes/shell/core/KesLogger.h"
#include "Platform/defaults/UserDefaults.h"
#include "XVKit/XVDefaults.h"

KesIntentionFilter::Verdict KesIntentionFilter::intentionForGesture(const Gesture &gesture)
{
    using namespace KesEventIntention;
    Verdict verdict;
    if (gesture.synthetic) {
        verdict.intention = Select | Paste;
        return verdict;
    }
    const quint64 flags = gesture.modifierFlagsStart | gesture.modifierFlagsEnd;
    if (flags & kDisallowedModifiers) {
        verdict.disallowedModifier = true;
        verdict.flags = flags;
        return verdict;
    }
    if (gesture.trigger == KesEventTrigger::Drag)
        verdict.intention = Select;
    else if (gesture.trigger == KesEventTrigger::Multi || gesture.trigger == KesEventTrigger::Shift)
        verdict.intention = Select | Paste;
    else if (gesture.trigger == KesEventTrigger::Hold)
        verdict.intention = Paste;
    else if (gesture.trigger == KesEventTrigger::Single)
        verdict.intention = gesture.autoSelectingField && !gesture.ignoreAutoSelect ? Select : None;
    return verdict;
}

bool KesIntentionFilter::applyToEvent(const KesEventPtr &event)
{
    event->setIntention(KesEventIntention::None);
    const Verdict verdict =
        intentionForGesture({event->trigger(), event->synthetic(), event->modifierFlagsStart(),
                             event->modifierFlagsEnd(), event->isAutoSelectingField(),
                             XVDefaults::defaults().boolForKey(QStringLiteral("IgnoreAutoSelect"))});
    event->setIntention(verdict.intention);
    KesLogger *log = event->log().get();
    if (verdict.disallowedModifier)
        log->setFailReason(QStringLiteral("Disallowed modifier key held down"),
                           QVariant::fromValue(verdict.flags));
    log->logString(intentionDescription(verdict.intention), QStringLiteral("event.intention"));
    if (verdict.intention == KesEventIntention::None && !verdict.disallowedModifier)
        log->setFailReason(QStringLiteral("No intention"));
    log->flush(QStringLiteral("IntentionFilter"));
    return verdict.intention != KesEventIntention::None;
}

QString KesIntentionFilter::intentionDescription(quint32 intention)
{
    QStringList parts;
    if (intention & KesEventIntention::Select)
        parts.append(QStringLiteral("Select"));
    if (intention & KesEventIntention::Paste)
        parts.append(QStringLiteral("Paste"));
    return parts.isEmpty() ? QStringLiteral("None") : parts.join(QLatin1Char('|'));
}
