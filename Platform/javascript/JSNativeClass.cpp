/*
 * Collects a native class's methods, accessors and constructor, and makes the engine class for its
 * wrappers when classRef is first called. That first call also seals the description, so additions
 * after it are logged and dropped. The engine class carries just the name and a finalizer; members
 * stay in the lists for each context to put on its own prototype.
 */
#include "Platform/javascript/JSNativeClass.h"

#include "Platform/javascript/JSEngineInternal.h"

#include "Platform/foundation/StringFormat.h"

namespace platform {

namespace {

// May run on whichever thread the collector sweeps on: the references go to the release queue.
void finalizeWrapper(JSObjectRef object)
{
    auto *data = static_cast<WrapperPrivate *>(JSObjectGetPrivate(object));
    if (!data)
        return;
    // Copied out first: the job may delete data, and the queue reference inside it, before the
    // hand-over has returned.
    DispatchQueueRef queue = data->releaseQueue;
    jsengine::releaseOnQueue(queue, [data] { delete data; });
}

} // namespace

std::shared_ptr<JSNativeClass> JSNativeClass::create(const QString &name)
{
    return std::shared_ptr<JSNativeClass>(new JSNativeClass(name));
}

// The UTF-8 name is made from m_name, not from the parameter, which has been moved from by then;
// m_name is declared first and so is initialized first.
JSNativeClass::JSNativeClass(QString name) : m_name(std::move(name)), m_nameUtf8(m_name.toUtf8()) {}

JSNativeClass::~JSNativeClass()
{
    if (m_classRef)
        JSClassRelease(m_classRef);
}

bool JSNativeClass::refuseIfSealed(const QString &what) const
{
    if (!m_sealed.load())
        return false;
    jsengine::logError(
        "JSNativeClass",
        format(QStringLiteral("%@ added to class %@ after its first use; ignored"), what, m_name));
    return true;
}

void JSNativeClass::addMethod(const QString &name, Method method)
{
    if (refuseIfSealed(name))
        return;
    m_methods.append({name, std::move(method)});
}

void JSNativeClass::addProperty(const QString &name, Getter getter, Setter setter)
{
    if (refuseIfSealed(name))
        return;
    m_properties.append({name, std::move(getter), std::move(setter)});
}

void JSNativeClass::setConstructor(Constructor constructor)
{
    if (refuseIfSealed(QStringLiteral("constructor")))
        return;
    m_constructor = std::move(constructor);
}

OpaqueJSClass *JSNativeClass::classRef() const
{
    std::call_once(m_classOnce, [this] {
        // Sealed before the engine class exists, so no addition is accepted once a wrapper can be
        // made.
        m_sealed.store(true);
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = m_nameUtf8.constData();
        // Each context gives the wrappers a prototype of its own (JSContext::prototypeForClass).
        definition.attributes = kJSClassAttributeNoAutomaticPrototype;
        definition.finalize = finalizeWrapper;
        m_classRef = JSClassCreate(&definition);
    });
    return m_classRef;
}

} // namespace platform
