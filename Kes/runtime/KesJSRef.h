#pragma once

// A script value of the runtime machine that native code may keep and pass around from any thread. The
// value is read only on the runtime queue, and its last release always happens there: freed elsewhere,
// the holder hands the value to a block on the runtime queue that lets go of it.
//
//   std::shared_ptr<KesJSRef> ref = KesJSRef::refWithValue(value);   // null for an empty value
//   result->setJsRef(ref);                                           // travel anywhere
//   KesJSQueues::jsQueue()->async([ref] { platform::JSValue v = ref->value(); ... });
//
// A held value keeps its context alive (an unsigned extension's context lives as long as its loaded
// extension object is held).

#include "Platform/javascript/JSValue.h"

#include <QMetaType>

#include <memory>

class KesJSRef {
public:
    /// A holder of the value; null for the empty value.
    static std::shared_ptr<KesJSRef> refWithValue(const platform::JSValue &value);
    ~KesJSRef();
    KesJSRef(const KesJSRef &) = delete;
    KesJSRef &operator=(const KesJSRef &) = delete;

    /// The value, on the runtime queue. Anywhere else it is a programming error: reported as an
    /// inconsistency, and the empty value is returned.
    platform::JSValue value() const;
    /// The value without the check, only to hand it on (never to read it off the queue).
    const platform::JSValue &uncheckedValue() const { return m_value; }

private:
    explicit KesJSRef(platform::JSValue value);

    platform::JSValue m_value;
};

// A held value travels inside loosely typed values (a configuration's script RegExp) as this type.
Q_DECLARE_METATYPE(std::shared_ptr<KesJSRef>)
