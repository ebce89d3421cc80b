#include "Kes/runtime/api/KesExtensionPasteboard.h"

#include "Kes/capture/KesPasteboardHelper.h"
#include "Platform/pasteboard/Pasteboard.h"

#include <mutex>

namespace {
std::mutex g_helperLock;
std::shared_ptr<KesPasteboardHelper> g_helper; // a test's own; empty means the shared one
} // namespace

std::shared_ptr<KesPasteboardHelper> KesExtensionPasteboard::helper()
{
    std::lock_guard lock(g_helperLock);
    return g_helper ? g_helper : KesPasteboardHelper::sharedInstance();
}

void KesExtensionPasteboard::setHelper(std::shared_ptr<KesPasteboardHelper> helper)
{
    std::lock_guard lock(g_helperLock);
    g_helper = std::move(helper);
}

const std::shared_ptr<KesExtensionPasteboard> &KesExtensionPasteboard::sharedInstance()
{
    static const auto *instance =
        new std::shared_ptr<KesExtensionPasteboard>(std::make_shared<KesExtensionPasteboard>());
    return *instance;
}

const QStringList &KesExtensionPasteboard::contentTypes()
{
    static const QStringList types{platform::kPasteboardPlainTextType, platform::kPasteboardHtmlType,
                                   QStringLiteral("public.rtf")};
    return types;
}

QString KesExtensionPasteboard::text()
{
    return helper()->currentPasteboardString().value_or(QString(""));
}

void KesExtensionPasteboard::setText(const QString &text)
{
    helper()->copyItems({{platform::kPasteboardPlainTextType, text}});
}

QVariantMap KesExtensionPasteboard::content()
{
    return helper()->currentPasteboardTypes(contentTypes());
}

bool KesExtensionPasteboard::setContent(const QVariantMap &content)
{
    QVariantMap items;
    for (const QString &type : contentTypes()) {
        const QVariant value = content.value(type);
        if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
            items.insert(type, value);
    }
    if (items.isEmpty())
        return false;
    return helper()->copyItems(items);
}

platform::JSNativeClassPtr KesExtensionPasteboard::nativeClass()
{
    static const platform::JSNativeClassPtr cls = [] {
        auto c = platform::JSNativeClass::create(QStringLiteral("KesExtensionPasteboard"));
        using Self = KesExtensionPasteboard;
        c->addProperty<Self>(
            QStringLiteral("text"),
            [](Self &, const platform::JSContextPtr &context) { return context->makeString(text()); },
            [](Self &, const platform::JSValue &value) {
                setText(value.isString() ? value.toString() : QString(""));
            });
        c->addProperty<Self>(
            QStringLiteral("content"),
            [](Self &, const platform::JSContextPtr &context) { return context->makeValue(content()); },
            [](Self &, const platform::JSValue &value) {
                // Typed arrays and ArrayBuffers arrive as data, strings as text.
                setContent(value.toVariantMap());
            });
        return platform::JSNativeClassPtr(c);
    }();
    return cls;
}

void KesExtensionPasteboard::extend(const platform::JSContextPtr &context)
{
    context->globalObject().setProperty(
        QStringLiteral("pasteboard"), context->wrapperForObject(sharedInstance(), nativeClass()),
        platform::JSPropertyAttribute::ReadOnly | platform::JSPropertyAttribute::DontDelete);
}
