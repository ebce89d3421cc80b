#pragma once

// The working functions behind `kestrix.pressKey` and `kestrix.pressKeys`: the arguments become a key
// sequence (combinations and waits, in the key presser's text and dictionary forms), and the event's key
// presser presses it on its serial queue while the invocation waits for the promise. The invocation's stop
// token ends a sequence early.

#include "Kes/capture/KesKeyPresser.h"
#include "Platform/javascript/JSValue.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class KesEvent;

class KesKeyActions {
public:
    KesKeyActions() = delete;

    /// One combination: a key text ("cmd shift a"; its modifiers are added to the modifiers argument) or
    /// a key code; throws for an unparsable text or neither.
    static platform::JSValue pressKey(const std::shared_ptr<KesEvent> &event, const QVariant &key,
                                      quint32 modifiers, const QVariantMap &options);
    /// An array of dictionaries, texts ("wait 100" waits) and numbers (key codes); throws at the first
    /// element that is none of them, before anything is pressed.
    static platform::JSValue pressKeys(const std::shared_ptr<KesEvent> &event, const QVariant &sequence,
                                       const QVariantMap &options);
    /// Presses the entries at the target under the call name (the wait's name too).
    static platform::JSValue pressKeySequence(const std::shared_ptr<KesEvent> &event,
                                              const QList<KesKeySequenceEntry> &entries,
                                              const QString &target, const QString &name);
};
