#include "Kes/runtime/api/KesContextWrapper.h"

#include "Kes/capture/KesEvent.h"
#include "Platform/javascript/JSContext.h"

KesContextWrapper::KesContextWrapper(const std::shared_ptr<KesEvent> &event) : m_event(event) {}

QString KesContextWrapper::appName() const
{
    const KesEventPtr event = this->event();
    return event && !event->appName().isNull() ? event->appName() : QString("");
}

QString KesContextWrapper::appIdentifier() const
{
    const KesEventPtr event = this->event();
    return event && !event->app().isNull() ? event->app() : QString("");
}

QString KesContextWrapper::browserUrl() const
{
    const KesEventPtr event = this->event();
    if (!event)
        return QString("");
    event->captureBrowserInfo();
    return event->browserUrl().value_or(QString(""));
}

QString KesContextWrapper::browserTitle() const
{
    const KesEventPtr event = this->event();
    if (!event)
        return QString("");
    event->captureBrowserInfo();
    return event->browserTitle().value_or(QString(""));
}

platform::JSNativeClassPtr KesContextWrapper::nativeClass()
{
    static const platform::JSNativeClassPtr cls = [] {
        auto c = platform::JSNativeClass::create(QStringLiteral("KesContextWrapper"));
        using Self = KesContextWrapper;
        const auto string = [&c](const QString &name, QString (*read)(const Self &)) {
            c->addProperty<Self>(name, [read](Self &self, const platform::JSContextPtr &context) {
                return context->makeString(read(self));
            });
        };
        string(QStringLiteral("appName"), [](const Self &self) { return self.appName(); });
        string(QStringLiteral("appIdentifier"), [](const Self &self) { return self.appIdentifier(); });
        string(QStringLiteral("browserUrl"), [](const Self &self) { return self.browserUrl(); });
        string(QStringLiteral("browserTitle"), [](const Self &self) { return self.browserTitle(); });
        return platform::JSNativeClassPtr(c);
    }();
    return cls;
}
