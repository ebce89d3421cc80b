#pragma once

// What one action definition of a script extension gives for one event: made on the runtime queue from
// the definition's script value, read on the main thread to build the menu node. Made afresh for every
// event and every opening of a lazy submenu, so the flags' match belongs to this event alone.

#include "Kes/actions/provider/KesActionProviderFlags.h"
#include "Kes/runtime/KesJSRef.h"

#include <QList>
#include <QVariantMap>

#include <memory>

struct KesJSActionSpec;
using KesJSActionSpecPtr = std::shared_ptr<const KesJSActionSpec>;

struct KesJSActionSpec {
    /// The definition asked for a separator; nothing else is set then.
    bool isSeparator = false;
    /// The definition's plain values under standardized keys, without a script RegExp under "regex".
    QVariantMap standardizedDict;
    /// The definition's script value.
    std::shared_ptr<KesJSRef> containerRef;
    /// This event's flags, with its match.
    KesActionProviderFlagsPtr flags;
    /// The definition itself is a function.
    bool isCallable = false;
    /// Its "code" is a function.
    bool hasCodeFunction = false;
    /// Its "submenu" is defined.
    bool hasSubmenu = false;
    /// The "submenu" value when it is a function.
    std::shared_ptr<KesJSRef> submenuFactoryRef;
    /// The specs of a "submenu" value that is not a function.
    QList<KesJSActionSpecPtr> submenuSpecs;
};
