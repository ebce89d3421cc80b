#include "Kes/runtime/api/KesContextWrapper.h"

#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesIntel.h"
#include "Platform/javascript/JSContext.h"

#include <mutex>

namespace {
std::mutex g_readerLock;
KesContextWrapper::AbilitiesReader &abilitiesReader()
{
    static auto *reader = new KesContextWrapper::AbilitiesReader;
    return *reader;
}
} // namespace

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

KesContextWrapper::Abilities KesContextWrapper::abilitiesOf(const std::shared_ptr<KesEvent> &event)
{
    AbilitiesReader reader;
    {
        std::lock_guard lock(g_readerLock);
        reader = abilitiesReader();
    }
    if (!event)
        return Abilities();
    if (reader)
        return reader(*event);
    // The text analysis decided them when it accepted the event; an event it never saw allows nothing.
    const std::shared_ptr<KesIntel> intel = event->intel();
    if (!intel)
        return Abilities();
    return {intel->pasteAvailable(), intel->copyAvailable(), intel->cutAvailable(),
            intel->hasFormattingControls()};
}

void KesContextWrapper::setAbilitiesReader(AbilitiesReader reader)
{
    std::lock_guard lock(g_readerLock);
    abilitiesReader() = std::move(reader);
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
        const auto boolean = [&c](const QString &name, bool (*read)(const Abilities &)) {
            c->addProperty<Self>(name, [read](Self &self, const platform::JSContextPtr &context) {
                return context->makeBoolean(read(abilitiesOf(self.event())));
            });
        };
        boolean(QStringLiteral("canPaste"), [](const Abilities &a) { return a.paste; });
        boolean(QStringLiteral("canCopy"), [](const Abilities &a) { return a.copy; });
        boolean(QStringLiteral("canCut"), [](const Abilities &a) { return a.cut; });
        boolean(QStringLiteral("hasFormatting"), [](const Abilities &a) { return a.formatting; });
        string(QStringLiteral("appName"), [](const Self &self) { return self.appName(); });
        string(QStringLiteral("appIdentifier"), [](const Self &self) { return self.appIdentifier(); });
        string(QStringLiteral("browserUrl"), [](const Self &self) { return self.browserUrl(); });
        string(QStringLiteral("browserTitle"), [](const Self &self) { return self.browserTitle(); });
        return platform::JSNativeClassPtr(c);
    }();
    return cls;
}
