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
//
// A ref may instead hold a native object of a native class: its value is then the object's wrapper in
// whichever context asks (one wrapper per context), so one object serves every context of the machine.

#include "Platform/javascript/JSNativeClass.h"
#include "Platform/javascript/JSValue.h"

#include <QMetaType>

#include <memory>

class KesJSRef {
public:
    /// A holder of the value; null for the empty value.
    static std::shared_ptr<KesJSRef> refWithValue(const platform::JSValue &value);
    /// A holder of a native object, shown to scripts through its class; null without an object.
    static std::shared_ptr<KesJSRef> refWithNativeObject(std::shared_ptr<void> object,
                                                         platform::JSNativeClassPtr nativeClass);
    ~KesJSRef();
    KesJSRef(const KesJSRef &) = delete;
    KesJSRef &operator=(const KesJSRef &) = delete;

    /// The value, on the runtime queue. Anywhere else it is a programming error: reported as an
    /// inconsistency, and the empty value is returned.
    platform::JSValue value() const;
    /// The value as the context sees it: a native object's wrapper in it, a held value only when it
    /// belongs to it (else the empty value). Runtime queue only, like value().
    platform::JSValue valueInContext(const platform::JSContextPtr &context) const;
    /// The native object of a native ref; null for a held value.
    const std::shared_ptr<void> &nativeObject() const { return m_object; }
    /// The value without the check, only to hand it on (never to read it off the queue).
    const platform::JSValue &uncheckedValue() const { return m_value; }

private:
    explicit KesJSRef(platform::JSValue value);
    KesJSRef(std::shared_ptr<void> object, platform::JSNativeClassPtr nativeClass);

    platform::JSValue m_value;
    std::shared_ptr<void> m_object;
    platform::JSNativeClassPtr m_nativeClass;
};

// A held value travels inside loosely typed values (a configuration's script RegExp) as this type.
Q_DECLARE_METATYPE(std::shared_ptr<KesJSRef>)
