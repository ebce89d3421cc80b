#pragma once

// A native class exposed to scripts: methods and accessor properties on a prototype that each context
// makes for itself, and an optional constructor. Native objects are held as std::shared_ptr; a context
// has one wrapper per native object (JSContext::wrapperForObject), and the wrapper keeps its object
// alive until the collector finalizes it, after which the reference is dropped on the machine's release
// queue.
//
//   auto cls = platform::JSNativeClass::create(QStringLiteral("Counter"));
//   cls->addMethod<Counter>(QStringLiteral("increment"), [](Counter &self, const platform::JSCall &call) {
//       return call.context()->makeNumber(++self.value);
//   });
//   cls->addProperty<Counter>(QStringLiteral("value"),
//       [](Counter &self, const platform::JSContextPtr &context) { return context->makeNumber(self.value);
//       });
//   cls->setConstructor<Counter>([](const platform::JSCall &) { return std::make_shared<Counter>(); });
//   context->globalObject().setProperty(QStringLiteral("Counter"), context->constructorForClass(cls));
//
// A method or accessor called on an object that is not a wrapper of its class throws a TypeError. Define
// the class completely before its first use in any context: later additions are refused.

#include "Platform/javascript/JSCall.h"
#include "Platform/javascript/JSValue.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

struct OpaqueJSClass;

namespace platform {

class JSNativeClass : public std::enable_shared_from_this<JSNativeClass> {
public:
    using Object = std::shared_ptr<void>;
    using Method = std::function<JSValue(const Object &self, const JSCall &call)>;
    using Getter = std::function<JSValue(const Object &self, const JSContextPtr &context)>;
    /// Called with the value assigned; set the context's exception to refuse it.
    using Setter = std::function<void(const Object &self, const JSValue &value)>;
    /// Makes the native object for "new"; null (after setting the context's exception) to refuse.
    using Constructor = std::function<Object(const JSCall &call)>;

    struct Property {
        QString name;
        Getter getter;
        Setter setter; ///< empty for a read-only property
    };

    /// A class whose instances show the name in Object.prototype.toString.
    static std::shared_ptr<JSNativeClass> create(const QString &name);
    ~JSNativeClass();
    JSNativeClass(const JSNativeClass &) = delete;
    JSNativeClass &operator=(const JSNativeClass &) = delete;

    const QString &name() const { return m_name; }

    void addMethod(const QString &name, Method method);
    void addProperty(const QString &name, Getter getter, Setter setter = nullptr);
    void setConstructor(Constructor constructor);

    template <typename T, typename F> void addMethod(const QString &name, F method)
    {
        addMethod(name, Method([method = std::move(method)](const Object &self, const JSCall &call) {
                      return method(*static_cast<T *>(self.get()), call);
                  }));
    }
    template <typename T, typename G> void addProperty(const QString &name, G getter)
    {
        addProperty(name,
                    Getter([getter = std::move(getter)](const Object &self, const JSContextPtr &context) {
                        return getter(*static_cast<T *>(self.get()), context);
                    }));
    }
    template <typename T, typename G, typename S> void addProperty(const QString &name, G getter, S setter)
    {
        addProperty(name,
                    Getter([getter = std::move(getter)](const Object &self, const JSContextPtr &context) {
                        return getter(*static_cast<T *>(self.get()), context);
                    }),
                    Setter([setter = std::move(setter)](const Object &self, const JSValue &value) {
                        setter(*static_cast<T *>(self.get()), value);
                    }));
    }
    template <typename T, typename F> void setConstructor(F constructor)
    {
        setConstructor(Constructor([constructor = std::move(constructor)](const JSCall &call) -> Object {
            return std::shared_ptr<T>(constructor(call));
        }));
    }

    /// Read by the layer once the class is in use (no lock needed then: nothing changes any more).
    const QList<std::pair<QString, Method>> &methods() const { return m_methods; }
    const QList<Property> &properties() const { return m_properties; }
    const Constructor &constructor() const { return m_constructor; }

    /// The engine's class of the wrappers, made on first use; it also seals the class.
    OpaqueJSClass *classRef() const;

private:
    explicit JSNativeClass(QString name);
    bool refuseIfSealed(const QString &what) const;

    QString m_name;
    QByteArray m_nameUtf8;
    QList<std::pair<QString, Method>> m_methods;
    QList<Property> m_properties;
    Constructor m_constructor;
    mutable std::once_flag m_classOnce;
    mutable OpaqueJSClass *m_classRef = nullptr;
    mutable std::atomic<bool> m_sealed{false};
};

} // namespace platform
