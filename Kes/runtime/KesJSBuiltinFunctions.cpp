#include "Kes/runtime/KesJSBuiltinFunctions.h"

#include "Platform/javascript/JSContext.h"
#include "XVKit/XVLog.h"

void kes::detail::throwJSException(const QString &message)
{
    const platform::JSContextPtr context = platform::JSContext::current();
    if (!context) {
        XVLogError(QStringLiteral("Internal error: no JS context to throw in: %@"), message);
        return;
    }
    context->throwError(message);
}

QByteArray KesDataFromTypedArray(const platform::JSValue &value, bool uint8Only)
{
    if (!platform::JSContext::current() || !value.isObject())
        return {};
    const platform::JSTypedArrayKind kind = value.typedArrayKind();
    if (uint8Only && kind != platform::JSTypedArrayKind::Uint8)
        return {};
    // An ArrayBuffer is not a view: it has no typed-array bytes of its own.
    if (kind == platform::JSTypedArrayKind::None || kind == platform::JSTypedArrayKind::ArrayBuffer)
        return {};
    return value.typedArrayBytes();
}

platform::JSValue KesTypedArrayFromData(const QByteArray &data)
{
    const platform::JSContextPtr context = platform::JSContext::current();
    if (!context)
        return {};
    // The engine owns the copy and frees it when it collects the array.
    return context->makeUint8Array(data);
}
