#include "Kes/actions/services/KesServiceKind.h"

#include "Kes/extensions/KesTransform.h"

#include <QHash>

#include <mutex>

namespace {

std::mutex &makersMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<QString, KesServiceKind::Maker> &makers()
{
    static auto *table = new QHash<QString, KesServiceKind::Maker>;
    return *table;
}

} // namespace

const QList<KesServiceKind> &KesServiceKind::kinds()
{
    static const QList<KesServiceKind> table = [] {
        QList<KesServiceKind> list = {
            {QStringLiteral("KesServiceService"),
             QStringLiteral("Services"),
             {QStringLiteral("Service Name")}},
            {QStringLiteral("KesURLService"), QStringLiteral("URL"), {QStringLiteral("URL")}},
            {QStringLiteral("KesKeyComboService"),
             QStringLiteral("Key combo"),
             {QStringLiteral("Key Combo"), QStringLiteral("Key Combos")}},
            {QStringLiteral("KesAppleScriptService"),
             QStringLiteral("AppleScript"),
             {QStringLiteral("AppleScript File"), QStringLiteral("AppleScript"),
              QStringLiteral("AppleScript Call")}},
            {QStringLiteral("KesShellScriptService"),
             QStringLiteral("Shell script"),
             {QStringLiteral("Shell Script"), QStringLiteral("Shell Script File")}},
            {QStringLiteral("KesJavaScriptService"),
             QStringLiteral("JavaScript"),
             {QStringLiteral("JavaScript File"), QStringLiteral("JavaScript")}},
            {QStringLiteral("KesShortcutService"),
             QStringLiteral("Shortcut"),
             {QStringLiteral("Shortcut Name")}},
        };
        return list;
    }();
    return table;
}

void KesServiceKind::setMaker(const QString &className, Maker maker)
{
    std::lock_guard lock(makersMutex());
    if (maker)
        makers().insert(className, std::move(maker));
    else
        makers().remove(className);
}

KesServiceKind::Maker KesServiceKind::maker(const QString &className)
{
    std::lock_guard lock(makersMutex());
    return makers().value(className);
}

const KesServiceKind *KesServiceClassForDictionary(const QVariantMap &dictionary)
{
    for (const KesServiceKind &kind : KesServiceKind::kinds()) {
        for (const QString &key : kind.sentinelKeys) {
            // Standardized at each look-up (cached there): the standardization needs the script modules.
            if (dictionary.contains(KesTransform::std(key)))
                return &kind;
        }
    }
    return nullptr;
}
