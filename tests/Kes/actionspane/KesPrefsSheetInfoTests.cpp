// What the information sections tell about a provider, for each kind of provenance record, and how the
// section view lays the rows out.

#include "Kes/actionspane/KesPrefsInfoSectionViews.h"
#include "Kes/actionspane/KesPrefsSheetInfo.h"

#include "Kes/actions/provider/KesActionProviderIdentifiers.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using Origin = KesProviderOriginKind;
using Verification = KesProviderVerificationKind;
using Method = KesInstallMethod;

// Fills a record for the tables below. The date depends on hasRecord, so a case without an
// installation record has no date to show either.
KesProviderProvenance record(Origin origin, Verification verification, bool hasRecord, Method method,
                             const QString &fileName = QString(), const QUrl &url = QUrl(),
                             const QString &version = QString())
{
    KesProviderProvenance provenance;
    provenance.originKind = origin;
    provenance.verificationKind = verification;
    provenance.hasInstallationRecord = hasRecord;
    provenance.installationMethod = method;
    provenance.fileName = fileName;
    provenance.originURL = url;
    provenance.version = version;
    // A fixed moment keeps the expected rows stable. Its local date can still differ between time
    // zones, which is why dateText converts the same moment and does not spell out a day.
    if (hasRecord)
        provenance.installationDate = QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);
    return provenance;
}

/// "Label=value" per row, with "+symbol", "@link" and "~attributed" marks where a row has them.
QStringList describe(const KesPrefsSheetInfo &info)
{
    QStringList lines;
    for (const auto &row : info.rows()) {
        QString line = row->label() + QLatin1Char('=') + row->value();
        // The marks are added in a fixed order, symbol, link, attributed text, and only where
        // present, so an expected string also states that the other marks are missing.
        // "Method=File" thus means a row without attributed text.
        if (!row->symbolName().isEmpty())
            line += QStringLiteral(" +") + row->symbolName();
        if (!row->linkURL().isEmpty())
            line += QStringLiteral(" @") + row->linkURL().toString();
        if (!row->attributedValue().isEmpty())
            line += QStringLiteral(" ~") + row->attributedValue().string();
        lines.append(line);
    }
    return lines;
}

// Converts to local time before taking the date, and formats it with the default locale, so the
// expected text follows the machine's settings. At UTC+13, for example, noon UTC on the 14th is
// already the 15th.
QString dateText()
{
    return QLocale().toString(QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC).toLocalTime().date(),
                              QLocale::ShortFormat);
}

// Date and Signature appear only in the cases with an installation record: the built-in case is
// marked Verified but has none, so its origin stands alone. The version given in the directory
// case makes no row here, since it belongs to the General section.
TEST(KesPrefsSheetInfo, InstallationSectionForEachKindOfProvenance)
{
    const QUrl page(QStringLiteral("https://kestrix.example/extensions/x/abc123"));
    struct Case {
        const char *name;
        KesProviderProvenance provenance;
        // The expected rows in order, in the notation of describe.
        QStringList rows;
    };
    const QString date = QStringLiteral("Date=") + dateText();
    // The file ending picks the method's wording whatever its case, so "Tool.KESTRIXEXTZ" is a zip
    // file while "c.zip" is just a file. The plain value stays short, and the file name appears in
    // the attributed text alone. Enum values out of range keep their row with an empty value. A
    // web page is shown as host and path without the scheme, or as the whole URL when it has no
    // host.
    const QList<Case> cases = {
        {"built in",
         record(Origin::BuiltIn, Verification::Verified, false, Method::Unknown),
         {"Origin=Built-in"}},
        {"directory",
         record(Origin::Directory, Verification::Verified, true, Method::AutoUpdate, {}, page, "1.2"),
         {"Origin=Kestrix Extensions Directory", "Method=Automatic update", date,
          "Signature=Verified +checkmark.shield",
          "Web Page=kestrix.example/extensions/x/abc123 @https://kestrix.example/extensions/x/abc123"}},
        {"developer signed",
         record(Origin::DeveloperSigned, Verification::Verified, true, Method::Snippet),
         {"Origin=Developer-signed", "Method=Snippet", date, "Signature=Verified +checkmark.shield"}},
        {"unsigned from a zip file in capitals",
         record(Origin::UserGenerated, Verification::Unsigned, true, Method::File, "Tool.KESTRIXEXTZ"),
         {"Origin=User-generated", "Method=Zip file ~Zip file \u2014 Tool.KESTRIXEXTZ", date,
          "Signature=Unsigned"}},
        {"text file",
         record(Origin::UserGenerated, Verification::Unsigned, true, Method::File, "a.kestrixtxt"),
         {"Origin=User-generated", "Method=Text file ~Text file \u2014 a.kestrixtxt", date,
          "Signature=Unsigned"}},
        {"package folder",
         record(Origin::UserGenerated, Verification::Unsigned, true, Method::File, "b.kestrixext"),
         {"Origin=User-generated", "Method=Package folder ~Package folder \u2014 b.kestrixext", date,
          "Signature=Unsigned"}},
        {"other file ending",
         record(Origin::UserGenerated, Verification::Unsigned, true, Method::File, "c.zip"),
         {"Origin=User-generated", "Method=File ~File \u2014 c.zip", date, "Signature=Unsigned"}},
        {"file without a name",
         record(Origin::UserGenerated, Verification::Unsigned, true, Method::File),
         {"Origin=User-generated", "Method=File", date, "Signature=Unsigned"}},
        {"migrated",
         record(Origin::UserGenerated, Verification::Unsigned, true, Method::Migrated),
         {"Origin=User-generated", "Method=Migrated from previous Kestrix version", date,
          "Signature=Unsigned"}},
        {"URL scheme",
         record(Origin::UserGenerated, Verification::Unsigned, true, Method::UrlZip),
         {"Origin=User-generated", "Method=URL scheme", date, "Signature=Unsigned"}},
        {"method out of range",
         record(Origin::UserGenerated, Verification::Unsigned, true, Method(9)),
         {"Origin=User-generated", "Method=", date, "Signature=Unsigned"}},
        {"no package record",
         record(Origin::Unknown, Verification::Unknown, false, Method::Unknown),
         {"Origin=Unknown"}},
        {"origin out of range",
         record(Origin(7), Verification::Unknown, false, Method::Unknown),
         {"Origin="}},
        {"web page without host",
         record(Origin::Directory, Verification::Verified, false, Method::Unknown, {},
                QUrl(QStringLiteral("kestrix:page"))),
         {"Origin=Kestrix Extensions Directory", "Web Page=kestrix:page @kestrix:page"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const KesPrefsProviderInfo info(QStringLiteral("com.example.x"), QStringLiteral("X"), nullptr,
                                        c.provenance, false);
        const KesPrefsSheetInfo section = KesPrefsSheetInfo::provenanceInfoForProviderInfo(info);
        EXPECT_EQ(section.title(), "Installation");
        // Comparing whole lists also catches an extra, missing or misplaced row.
        EXPECT_EQ(describe(section), c.rows);
    }
}

// The version comes from the provenance record, while name and identifier come from the provider
// info itself. A value that is empty drops its row, so an info with none of the three gives a
// titled section without rows.
TEST(KesPrefsSheetInfo, GeneralSectionShowsOnlyWhatIsKnown)
{
    const KesPrefsProviderInfo full(
        QStringLiteral("com.example.x"), QStringLiteral("X"), nullptr,
        record(Origin::Directory, Verification::Verified, true, Method::File, {}, {}, "2.0"), false);
    EXPECT_EQ(describe(KesPrefsSheetInfo::identityInfoForProviderInfo(full)),
              QStringList({"Name=X", "Version=2.0", "Identifier=com.example.x"}));

    const KesPrefsProviderInfo empty(QString(), QString(), nullptr,
                                     record(Origin::Unknown, Verification::Unknown, false, Method::Unknown),
                                     false);
    const KesPrefsSheetInfo general = KesPrefsSheetInfo::identityInfoForProviderInfo(empty);
    EXPECT_EQ(general.title(), "General");
    EXPECT_TRUE(general.rows().isEmpty());
    // The view of a section without rows is its title alone.
    std::unique_ptr<QWidget> view(KesSheetInfoSectionView(general));
    // Rows are found by their object name, so renaming it in the view would let this check pass
    // without looking at anything.
    EXPECT_TRUE(view->findChildren<QWidget *>(QStringLiteral("KesSheetInfoRow")).isEmpty());
    EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("KesSheetInfoSectionTitle"))->text(), "General");
}

// With no provenance passed in, the origin is derived from the identifier. An icon is supplied
// too, although none was given, while the name stays empty and is not made up from the identifier.
TEST(KesPrefsSheetInfo, AProviderInfoFromABuiltInIdentifierAloneReadsAsBuiltIn)
{
    const KesPrefsProviderInfo info(
        KesActionProviderIdentifiers::builtInIdentifierForName(QStringLiteral("copy")), QString(), nullptr,
        std::nullopt, false);
    EXPECT_EQ(info.providerName(), "");
    EXPECT_TRUE(info.providerIcon());
    EXPECT_EQ(describe(KesPrefsSheetInfo::provenanceInfoForProviderInfo(info)),
              QStringList({"Origin=Built-in"}));
}

// A null provider is valid input and still gives the row, so the section is not left empty.
TEST(KesPrefsSheetInfo, CapabilitiesWithoutAProviderReadNone)
{
    EXPECT_EQ(describe(KesPrefsSheetInfo::capabilitiesInfoForProvider(nullptr)),
              QStringList({"Entitlements=None"}));
}

// The second row carries both a symbol and a link, and the first has neither, so a single symbol
// label in the view would mean that the link did not take precedence.
TEST(KesPrefsSheetInfo, SectionViewLinksWinOverSymbolsAndTheLongestLabelSetsTheColumn)
{
    auto both = KesPrefsSheetInfoRow::rowWithLabel(QStringLiteral("Web Page"), QStringLiteral("example.org"),
                                                   QStringLiteral("checkmark.shield"), QColor(Qt::green));
    // Set afterwards because rowWithLabel takes no link. It must happen before the view is built
    // from the rows.
    both->setLinkURL(QUrl(QStringLiteral("https://example.org")));
    const KesPrefsSheetInfo info(
        QStringLiteral("T"),
        {KesPrefsSheetInfoRow::rowWithLabel(QStringLiteral("A"), QStringLiteral("1")), both});
    // The section view is made without a parent, so the caller owns it; the labels found below are
    // its children and go with it.
    std::unique_ptr<QWidget> view(KesSheetInfoSectionView(info));
    const auto labels = view->findChildren<QLabel *>(QStringLiteral("KesSheetInfoRowLabel"));
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->width(), labels[1]->width());
    EXPECT_EQ(labels[0]->minimumWidth(), labels[1]->minimumWidth());
    // "A" alone would need less room, so a larger minimum shows that the width was taken from "Web
    // Page" and applied to both rows, which lines the values up in one column.
    EXPECT_GT(labels[0]->minimumWidth(),
              QFontMetrics(labels[0]->font()).horizontalAdvance(QStringLiteral("A")));
    EXPECT_EQ(view->findChildren<QLabel *>(QStringLiteral("KesSheetInfoRowSymbol")).size(), 0);
}

} // namespace
