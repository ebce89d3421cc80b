#include "XVKit/HVSupportUtils.h"

#include "XVKit/HVAppInfo.h"
#include "XVKit/XVDigest.h"
#include "XVKit/XVStringUtils.h"
#include "XVKit/XVSystemQueries.h"

#include "Platform/bundle/Bundle.h"
#include "Platform/foundation/StringFormat.h"

#include <QFile>
#include <QLocale>
#include <QSysInfo>

namespace {

const QString kDevelopmentLanguage = QStringLiteral("en");

// "de-DE", "de_DE.UTF-8" and "de" all compare as "de"; the C locale counts as English.
QString languageCode(const QString &tag)
{
    QString name = tag.section(QLatin1Char('.'), 0, 0);
    name.replace(QLatin1Char('_'), QLatin1Char('-'));
    const QLocale locale(name);
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return kDevelopmentLanguage;
    return QLocale::languageToCode(locale.language());
}

QStringList bundleLocalizations()
{
    const auto bundle = platform::Bundle::main();
    QStringList localizations;
    const QVariant listed = bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleLocalizations"));
    for (const QVariant &item : listed.toList()) {
        if (item.typeId() == QMetaType::QString && !item.toString().isEmpty())
            localizations.append(item.toString());
    }
    const QVariant development =
        bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleDevelopmentRegion"));
    const QString developmentLanguage =
        development.typeId() == QMetaType::QString && !development.toString().isEmpty()
            ? development.toString()
            : kDevelopmentLanguage;
    localizations.removeAll(developmentLanguage);
    localizations.prepend(developmentLanguage);
    return localizations;
}

QString firstLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine(256)).trimmed();
}

} // namespace

QString HVSupportUtils::makerWebHost()
{
    return QStringLiteral("https://harrowind.com");
}

QString HVSupportUtils::supportEmailAddress()
{
    return QStringLiteral("support@harrowind.com");
}

QUrl HVSupportUtils::makeLink(const QString &name)
{
    return QUrl(makerWebHost() + platform::format(QStringLiteral("/link/%@/%@?edition=%@&version=%@"),
                                                  HVAppInfo::slugName(), name, HVAppInfo::releaseEdition(),
                                                  QString::number(HVAppInfo::versionNumber())));
}

void HVSupportUtils::openLink(const QString &name)
{
    XVOpenURL(makeLink(name));
}

void HVSupportUtils::openChangesLink()
{
    openLink(QStringLiteral("changes"));
}

QString HVSupportUtils::languagesString()
{
    return languagesString(bundleLocalizations(), QLocale::system().uiLanguages());
}

QString HVSupportUtils::languagesString(const QStringList &programLocalizations,
                                        const QStringList &userLanguages)
{
    QStringList available;
    for (const QString &localization : programLocalizations)
        available.append(languageCode(localization));
    const QString development = available.isEmpty() ? kDevelopmentLanguage : available.first();

    // The program speaks the first of the user's languages it has, else its development language.
    QString program = development;
    for (const QString &language : userLanguages) {
        if (available.contains(languageCode(language))) {
            program = languageCode(language);
            break;
        }
    }
    const QString user = userLanguages.isEmpty() ? program : languageCode(userLanguages.first());
    return program == user ? program : platform::format(QStringLiteral("%@,%@"), program, user);
}

QString HVSupportUtils::supportToken()
{
    return platform::format(QStringLiteral("%@-%@"), HVAppInfo::fourLetterCode(),
                            XVSHA256Hex(HVAppInfo::appInstallId()).left(8));
}

QString HVSupportUtils::systemVersionDescription()
{
    return platform::format(QStringLiteral("%@ (%@)"), QSysInfo::kernelVersion(),
                            QSysInfo::prettyProductName());
}

QString HVSupportUtils::hardwareModel()
{
    const QString product = firstLine(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
    return product.isEmpty() ? QStringLiteral("Unknown computer") : product;
}

QString HVSupportUtils::feedbackEmailBody()
{
    return platform::format(
        QStringLiteral("Here's how I feel about %1$@:\n\n\n---\nI'm using %1$@ %2$@ (%3$@/%4$@) "
                       "with Linux %5$@ on %6$@\n"),
        HVAppInfo::displayName(), HVAppInfo::versionString(), supportToken(), languagesString(),
        systemVersionDescription(), hardwareModel());
}

QUrl HVSupportUtils::feedbackEmailURL()
{
    // Each value escaped in full, "+" and "&" included, so that mail programs read the text as written.
    const QString query = QStringLiteral("subject=") + XVPercentEscapeQueryValue(HVAppInfo::displayName()) +
                          QStringLiteral("&body=") + XVPercentEscapeQueryValue(feedbackEmailBody());
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(supportEmailAddress());
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

void HVSupportUtils::composeFeedbackEmail()
{
    XVOpenURL(feedbackEmailURL());
}

QString HVSupportUtils::additionalEmailBody()
{
    return QString(QLatin1String(""));
}
