/*
 * Answers the runtime host's questions for the application itself, with fixed names, the bundle's
 * build number as its version and each option's default as its value.
 */
#include "Kes/runtime/KesAppRuntimeHostObject.h"

#include "Platform/bundle/Bundle.h"

QString KesAppRuntimeHostObject::identifier() const
{
    return QStringLiteral("app.kestrix.default-host");
}

QString KesAppRuntimeHostObject::localizedName() const
{
    return QStringLiteral("Kestrix");
}

qint64 KesAppRuntimeHostObject::requiredSoftwareVersion() const
{
    return buildNumber();
}

QVariant KesAppRuntimeHostObject::currentValueForOption(const KesRuntimeOptionPtr &option) const
{
    return option ? option->effectiveDefaultValue() : QVariant();
}

qint64 KesAppRuntimeHostObject::buildNumber()
{
    const std::shared_ptr<platform::Bundle> bundle = platform::Bundle::main();
    if (!bundle)
        return 0;
    const QString version =
        bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).toString().trimmed();
    qsizetype digits = 0;
    // isDigit() also accepts digits of other scripts, hence the ASCII check. "123.4" gives 123; a
    // text with no leading digit, or a number too large for qint64, fails to convert and gives 0.
    while (digits < version.size() && version.at(digits).isDigit() && version.at(digits).unicode() < 128)
        ++digits;
    bool ok = false;
    const qint64 number = version.left(digits).toLongLong(&ok);
    return ok ? number : 0;
}

std::shared_ptr<KesAppRuntimeHostObject> KesAppRuntimeHost()
{
    // The pointer is never deleted, so the host outlives the destruction of other statics at exit.
    static const std::shared_ptr<KesAppRuntimeHostObject> *host =
        new std::shared_ptr<KesAppRuntimeHostObject>(std::make_shared<KesAppRuntimeHostObject>());
    return *host;
}
