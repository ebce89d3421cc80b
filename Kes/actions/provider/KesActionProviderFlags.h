#pragma once

// What action providers need of action flags (an action's conditions, display wishes and before and
// after steps, read from its configuration): the display wishes and the check against one event. The
// action flags class adopts it; providers hold flags only through it, so they never see the layers the
// check reads (apps, rules, the selection's text analysis).

#include <QVariantMap>

#include <memory>

class KesEvent;
class KesResolvedActionItem;
class KesActionProviderFlags;

using KesActionProviderFlagsPtr = std::shared_ptr<const KesActionProviderFlags>;

class KesActionProviderFlags {
public:
    virtual ~KesActionProviderFlags();

    /// The action asks to be the popup's primary button.
    virtual bool wantsPrimaryDisplay() const = 0;
    /// A submenu asks to be opened as soon as the popup shows.
    virtual bool wantsInitialDisplay() const = 0;

    /// The flags to perform the action with for this event when the event passes every condition
    /// (required and excluded apps, requirement keywords, option requirements, the text condition), null
    /// when it does not. The answer carries this event's match for the performer; the flags themselves do
    /// not change, so one flags object may be checked against several events at once. `options` are the
    /// item's public option values as strings. Called on the runtime queue (a script RegExp is matched
    /// there).
    virtual KesActionProviderFlagsPtr flagsMatchingEvent(const std::shared_ptr<KesEvent> &event,
                                                         const std::shared_ptr<KesResolvedActionItem> &item,
                                                         const QVariantMap &options) const = 0;
};
