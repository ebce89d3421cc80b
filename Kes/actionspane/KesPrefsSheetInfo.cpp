/*
 * Turns a provider record into the labelled rows of the info sheet, grouped as general facts,
 * installation and capabilities. The section builders put the rows in display order and leave out
 * optional ones whose value is missing. They rely on small helpers that map provenance values to
 * localized text; a helper that returns a null row tells its caller to skip it. No state is kept
 * between calls, so a section has to be built again to show changed data.
 */
#include "Kes/actionspane/KesPrefsSheetInfo.h"

#include "Kes/actions/provider/KesActionProvider.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsColors.h"
#include "Kes/prefs/KesPrefsControls.h"

#include <QApplication>
#include <QLocale>
#include <QPalette>
#include <QTextCharFormat>

namespace {

QString localizedText(const char *english)
{
    return KesLocalizedStrings::text(QString::fromUtf8(english));
}

// Judges by the suffix alone, ignoring case: "Demo.KestrixExtz" gives "Zip file". The order of the
// tests does not matter, since a name ending in ".kestrixextz" does not end in ".kestrixext".
QString fileKindText(const QString &fileName)
{
    const QString lower = fileName.toLower();
    if (lower.endsWith(QLatin1String(".kestrixtxt")))
        return localizedText("Text file");
    if (lower.endsWith(QLatin1String(".kestrixextz")))
        return localizedText("Zip file");
    if (lower.endsWith(QLatin1String(".kestrixext")))
        return localizedText("Package folder");
    return localizedText("File");
}

} // namespace

// A record with no name, version or identifier still gives the section, with its title and no
// rows.
KesPrefsSheetInfo KesPrefsSheetInfo::identityInfoForProviderInfo(const KesPrefsProviderInfo &info)
{
    QList<KesPrefsSheetInfoRowPtr> rows;
    if (!info.providerName().isEmpty())
        rows.append(KesPrefsSheetInfoRow::rowWithLabel(localizedText("Name"), info.providerName()));
    if (!info.providerProvenance().version.isEmpty())
        rows.append(
            KesPrefsSheetInfoRow::rowWithLabel(localizedText("Version"), info.providerProvenance().version));
    if (!info.providerIdentifier().isEmpty())
        rows.append(
            KesPrefsSheetInfoRow::rowWithLabel(localizedText("Identifier"), info.providerIdentifier()));
    return KesPrefsSheetInfo(localizedText("General"), rows);
}

KesPrefsSheetInfo KesPrefsSheetInfo::provenanceInfoForProviderInfo(const KesPrefsProviderInfo &info)
{
    const KesProviderProvenance &provenance = info.providerProvenance();
    QList<KesPrefsSheetInfoRowPtr> rows;
    // The origin row is added in every case, so this section is not empty even without an
    // installation record.
    rows.append(
        KesPrefsSheetInfoRow::rowWithLabel(localizedText("Origin"), originTextForProvenance(provenance)));
    // Null without an installation record, as is the signature row further down; both are then
    // left out.
    if (auto method = sourceRowForProvenance(provenance))
        rows.append(method);
    // The day is taken after conversion to local time, so it can differ from the stored one: 23:30
    // UTC shows as the next day two hours east of Greenwich.
    if (provenance.installationDate.isValid()) {
        const QString date =
            QLocale().toString(provenance.installationDate.toLocalTime().date(), QLocale::ShortFormat);
        if (!date.isEmpty())
            rows.append(KesPrefsSheetInfoRow::rowWithLabel(localizedText("Date"), date));
    }
    if (auto signature = signatureRowForProvenance(provenance))
        rows.append(signature);
    // The row gets the shortened text for display and the full URL beside it, so the parts dropped
    // from the text are not lost.
    if (provenance.originURL.isValid() && !provenance.originURL.isEmpty())
        rows.append(KesPrefsSheetInfoRow::rowWithLabel(
            localizedText("Web Page"), displayTextForURL(provenance.originURL), provenance.originURL));
    return KesPrefsSheetInfo(localizedText("Installation"), rows);
}

KesPrefsSheetInfo
KesPrefsSheetInfo::capabilitiesInfoForProvider(const std::shared_ptr<const KesActionProvider> &provider)
{
    QStringList names;
    // A null provider, or one that is not an extension, fails the cast and ends up as "None", just
    // like an extension without entitlements.
    if (const auto extension = std::dynamic_pointer_cast<const KesExtension>(provider)) {
        if (extension->hasNetworkEntitlement())
            names.append(localizedText("Network"));
        if (extension->hasDynamicEntitlement())
            names.append(localizedText("Dynamic"));
        if (extension->hasScriptEntitlement())
            names.append(localizedText("Shell Script / AppleScript"));
    }
    // Network and script entitlements together read "Network, Shell Script / AppleScript"; the
    // order is that of the tests above.
    const QString value = names.isEmpty() ? localizedText("None") : names.join(QStringLiteral(", "));
    return KesPrefsSheetInfo(localizedText("Capabilities"),
                             {KesPrefsSheetInfoRow::rowWithLabel(localizedText("Entitlements"), value)});
}

QString KesPrefsSheetInfo::originTextForProvenance(const KesProviderProvenance &provenance)
{
    // There is no default case, so a compiler can warn when a new kind is not handled here. The
    // return after the switch covers a value outside the enum.
    switch (provenance.originKind) {
    case KesProviderOriginKind::Unknown:
        return localizedText("Unknown");
    case KesProviderOriginKind::BuiltIn:
        return localizedText("Built-in");
    case KesProviderOriginKind::Directory:
        return localizedText("Kestrix Extensions Directory");
    case KesProviderOriginKind::UserGenerated:
        return localizedText("User-generated");
    case KesProviderOriginKind::DeveloperSigned:
        return localizedText("Developer-signed");
    }
    return QString();
}

QString KesPrefsSheetInfo::verificationTextForProvenance(const KesProviderProvenance &provenance)
{
    switch (provenance.verificationKind) {
    case KesProviderVerificationKind::Unknown:
        return localizedText("Unknown");
    case KesProviderVerificationKind::Verified:
        return localizedText("Verified");
    case KesProviderVerificationKind::Unsigned:
        return localizedText("Unsigned");
    }
    return QString();
}

KesPrefsSheetInfoRowPtr KesPrefsSheetInfo::signatureRowForProvenance(const KesProviderProvenance &provenance)
{
    // No record means no signature row at all, which differs from a record whose verification is
    // unknown: that one shows "Unknown".
    if (!provenance.hasInstallationRecord)
        return nullptr;
    const QString text = verificationTextForProvenance(provenance);
    // Only a verified signature gets the shield symbol and the green colour; the other states are
    // plain text.
    if (provenance.verificationKind == KesProviderVerificationKind::Verified)
        return KesPrefsSheetInfoRow::rowWithLabel(localizedText("Signature"), text,
                                                  QStringLiteral("checkmark.shield"), QColor(52, 199, 89));
    return KesPrefsSheetInfoRow::rowWithLabel(localizedText("Signature"), text);
}

KesPrefsSheetInfoRowPtr KesPrefsSheetInfo::sourceRowForProvenance(const KesProviderProvenance &provenance)
{
    // Without a record the install method would say nothing, so the caller gets null and skips the
    // row.
    if (!provenance.hasInstallationRecord)
        return nullptr;
    switch (provenance.installationMethod) {
    case KesInstallMethod::Unknown:
        return KesPrefsSheetInfoRow::rowWithLabel(localizedText("Method"), localizedText("Unknown"));
    case KesInstallMethod::Migrated:
        return KesPrefsSheetInfoRow::rowWithLabel(localizedText("Method"),
                                                  localizedText("Migrated from previous Kestrix version"));
    case KesInstallMethod::Snippet:
        return KesPrefsSheetInfoRow::rowWithLabel(localizedText("Method"), localizedText("Snippet"));
    case KesInstallMethod::File: {
        // With no file name there is no suffix to judge by, so the row just says "File".
        if (provenance.fileName.isEmpty())
            return KesPrefsSheetInfoRow::rowWithLabel(localizedText("Method"), localizedText("File"));
        const QString kind = fileKindText(provenance.fileName);
        // The row starts with the kind as its plain value and then gets a styled one with the file
        // name. "Demo.kestrixextz" reads "Zip file", a dash and the name, with the dash and name
        // in the secondary colour.
        auto row = KesPrefsSheetInfoRow::rowWithLabel(localizedText("Method"), kind);
        row->setAttributedValue(
            attributedStringWithPrimaryText(kind, QStringLiteral(" \u2014 ") + provenance.fileName));
        return row;
    }
    case KesInstallMethod::UrlZip:
        return KesPrefsSheetInfoRow::rowWithLabel(localizedText("Method"), localizedText("URL scheme"));
    case KesInstallMethod::AutoUpdate:
        return KesPrefsSheetInfoRow::rowWithLabel(localizedText("Method"), localizedText("Automatic update"));
    }
    // A method outside the enum still gives a row, with an empty value instead of null.
    return KesPrefsSheetInfoRow::rowWithLabel(localizedText("Method"), QString());
}

XVAttributedString KesPrefsSheetInfo::attributedStringWithPrimaryText(const QString &primary,
                                                                      const QString &secondary)
{
    QTextCharFormat primaryFormat;
    primaryFormat.setFont(KesPrefsControls::smallFont());
    primaryFormat.setForeground(QApplication::palette().color(QPalette::WindowText));
    XVAttributedString text(primary, primaryFormat);
    if (!secondary.isEmpty()) {
        // Copied from the primary format, so both parts share the small font and differ in colour
        // alone.
        QTextCharFormat secondaryFormat = primaryFormat;
        secondaryFormat.setForeground(KesPrefsColors::secondaryLabel(nullptr));
        text.append(secondary, secondaryFormat);
    }
    return text;
}

QString KesPrefsSheetInfo::displayTextForURL(const QUrl &url)
{
    // Shows host and path, dropping scheme, port, query and fragment: a path of /a/b with a query
    // ?x=1 appears as the host followed by /a/b. A URL without a host, such as a mailto one, is
    // shown whole, since its path alone would be unclear.
    if (!url.host().isEmpty())
        return url.host() + url.path();
    return url.toString();
}
