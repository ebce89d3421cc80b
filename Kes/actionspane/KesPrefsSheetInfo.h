#pragma once

// One information section of a settings sheet (a title and label/value rows), and the builders of the
// three sections that tell the user about an extension: who it is ("General"), where it came from and
// whether its signature verified ("Installation"), and which entitlements it holds ("Capabilities").

#include "Kes/actionspane/KesPrefsProviderInfo.h"
#include "Kes/actionspane/KesPrefsSheetInfoRow.h"
#include "Kes/extensions/KesProviderProvenance.h"
#include "XVKit/XVAttributedString.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

class KesActionProvider;

class KesPrefsSheetInfo {
public:
    KesPrefsSheetInfo(const QString &title, const QList<KesPrefsSheetInfoRowPtr> &rows)
        : m_title(title), m_rows(rows)
    {}

    const QString &title() const { return m_title; }
    const QList<KesPrefsSheetInfoRowPtr> &rows() const { return m_rows; }

    /// "General": Name, Version, Identifier, each only when not empty.
    static KesPrefsSheetInfo identityInfoForProviderInfo(const KesPrefsProviderInfo &info);
    /// "Installation": Origin, then Method, Date, Signature and Web Page as the record has them.
    static KesPrefsSheetInfo provenanceInfoForProviderInfo(const KesPrefsProviderInfo &info);
    /// "Capabilities": the entitlements of an extension, "None" without any or without a provider.
    static KesPrefsSheetInfo
    capabilitiesInfoForProvider(const std::shared_ptr<const KesActionProvider> &provider);

    /// Null for a kind out of range.
    static QString originTextForProvenance(const KesProviderProvenance &provenance);
    static QString verificationTextForProvenance(const KesProviderProvenance &provenance);
    static KesPrefsSheetInfoRowPtr signatureRowForProvenance(const KesProviderProvenance &provenance);
    /// The Method row; null without an installation record.
    static KesPrefsSheetInfoRowPtr sourceRowForProvenance(const KesProviderProvenance &provenance);
    /// The primary text in the small font and the label colour, then the secondary text (when not empty)
    /// in the secondary label colour.
    static XVAttributedString attributedStringWithPrimaryText(const QString &primary,
                                                              const QString &secondary);
    /// Host and path for a URL with a host (a web page reads without its scheme), else the whole URL.
    static QString displayTextForURL(const QUrl &url);

private:
    QString m_title;
    QList<KesPrefsSheetInfoRowPtr> m_rows;
};
