/*
 * Assembles the about box once, at construction, from the bundle's information dictionary,
 * HVAppInfo and a row of links. The version line passes through two stages: versionLine composes
 * styled runs, and htmlForAttributedString turns them into rich text for the label, while their
 * plain string serves as the accessible name. The view starts without a parent and belongs to
 * whatever takes it in, so the controller keeps only guarded pointers to it and its labels.
 */
#include "Kes/prefs/KesPrefsAboutBoxViewController.h"

#include "Kes/prefs/KesLinkView.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsMetrics.h"
#include "Kes/prefs/KesPrefsStackBox.h"
#include "Kes/prefs/KesPrefsStackView.h"
#include "Kes/prefs/KesPrefsToneLabel.h"
#include "Platform/bundle/Bundle.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/HVSupportUtils.h"
#include "XVKit/XVExtensions.h"
#include "XVKit/XVStringUtils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>

KesPrefsAboutBoxViewController::KesPrefsAboutBoxViewController()
{
    m_view = makeView();
}

KesPrefsAboutBoxViewController::~KesPrefsAboutBoxViewController()
{
    // The QPointer is null if a parent has already destroyed the view, and a view that has a
    // parent is left to it. Only a box that was never added anywhere is deleted here.
    if (m_view && !m_view->parent())
        delete m_view;
}

QString KesPrefsAboutBoxViewController::creditString()
{
    const QVariant credit =
        platform::Bundle::main()->objectForInfoDictionaryKey(QStringLiteral("NSHumanReadableCopyright"));
    // The type is checked because toString would also turn a number into text; an entry that is
    // not a string counts as no credit line.
    return credit.typeId() == QMetaType::QString ? credit.toString() : QString();
}

XVAttributedString KesPrefsAboutBoxViewController::versionLine(const QString &displayName,
                                                               const QString &shortVersion,
                                                               const QString &buildNumber,
                                                               const std::optional<QDateTime> &buildDate)
{
    const QFont small = KesPrefsControls::smallFont();
    // pointSizeF is -1 for a font sized in pixels. Such a font gives 0 here, the same size that is
    // passed for the name and the version.
    const qreal smallSize = small.pointSizeF() > 0 ? small.pointSizeF() : 0;
    XVAttributedString line;
    XVAppendStyledText(&line, displayName, QColor(), 0, QFont::Bold);
    XVAppendStyledText(&line, QStringLiteral(" %1").arg(shortVersion), QColor(), 0, QFont::Normal);
    const QString date = buildDate ? XVExtensions::mediumDateString(*buildDate) : QString();
    // Giving both values to one arg call fills the places in a single pass, so a "%2" inside the
    // build number would stay plain text and not be replaced by the date.
    XVAppendStyledText(&line, QStringLiteral(" (%1; %2)").arg(buildNumber, date), QColor(), smallSize,
                       QFont::Normal);
    return line;
}

XVAttributedString KesPrefsAboutBoxViewController::versionLine()
{
    const QString build =
        platform::Bundle::main()->objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).toString();
    return versionLine(HVAppInfo::displayName(), HVAppInfo::versionString(), build, HVAppInfo::buildDate());
}

QString KesPrefsAboutBoxViewController::htmlForAttributedString(const XVAttributedString &text)
{
    // Weight and size only: the colour stays the label's, so it follows the window between light and dark.
    QString html;
    for (const XVAttributedString::Run &run : text.runs()) {
        const QFont font = run.format.font();
        // Weights are reduced to two steps: a bold run, such as the name, becomes 700 and every
        // other run 400.
        QStringList style{QStringLiteral("font-weight:%1").arg(font.bold() ? 700 : 400)};
        // A run whose font reports no point size gets no font-size and so takes that of the label.
        if (font.pointSizeF() > 0)
            style << QStringLiteral("font-size:%1pt").arg(font.pointSizeF());
        // The text is escaped before its spaces are replaced. The other way round, the ampersand
        // of each space reference would itself be escaped and the reference would show up as text.
        html += QStringLiteral("<span style=\"%1\">%2</span>")
                    .arg(style.join(QLatin1Char(';')),
                         run.text.toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&#32;")));
    }
    return html;
}

QWidget *KesPrefsAboutBoxViewController::makeView()
{
    auto *box = new KesPrefsStackBox;
    box->setObjectName(QStringLiteral("AboutBox"));
    KesPrefsStackView *stack = box->stackView();

    const XVAttributedString line = versionLine();
    m_version = KesPrefsControls::singleLineLabelWithText(QString());
    m_version->setObjectName(QStringLiteral("VersionLine"));
    // The label is created empty and told its format before it gets the markup, so it does not
    // have to guess whether the text is rich.
    m_version->setTextFormat(Qt::RichText);
    m_version->setText(htmlForAttributedString(line));
    // Screen readers get the words without the markup.
    m_version->setAccessibleName(line.string());
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addRow({}, {m_version}, {}, 0);

    m_edition = new KesPrefsToneLabel(HVAppInfo::buildDescription(), KesPrefsToneLabel::Tone::Secondary);
    m_edition->setObjectName(QStringLiteral("EditionLine"));
    stack->addRow({}, {m_edition}, {}, 0);

    m_credit = new KesPrefsToneLabel(creditString(), KesPrefsToneLabel::Tone::Tertiary);
    m_credit->setObjectName(QStringLiteral("CreditLine"));
    stack->addRow({}, {m_credit}, {}, KesPrefsMetrics::innerMargin);

    // Only the host is shown as the link's text. QUrl finds a host only in an address with a
    // scheme or leading slashes; a bare name would parse as a path and leave the text empty.
    const QString host = QUrl(HVSupportUtils::makerWebHost()).host();
    // These four links use the block constructor and carry no URL of their own, so they offer no
    // context menu with an address.
    auto *website = new KesLinkView(host, QStringLiteral("globe"),
                                    [] { HVSupportUtils::openLink(QStringLiteral("home")); });
    website->setObjectName(QStringLiteral("WebsiteLink"));
    auto *guide = new KesLinkView(KesLocalizedStrings::text(QStringLiteral("Guide")), QStringLiteral("book"),
                                  [] { HVSupportUtils::openLink(QStringLiteral("guide")); });
    guide->setObjectName(QStringLiteral("GuideLink"));
    auto *email = new KesLinkView(KesLocalizedStrings::text(QStringLiteral("Email")),
                                  QStringLiteral("envelope"), [] { HVSupportUtils::composeFeedbackEmail(); });
    email->setObjectName(QStringLiteral("EmailLink"));
    auto *forum =
        new KesLinkView(KesLocalizedStrings::text(QStringLiteral("Forum")), QStringLiteral("bubble"),
                        [] { HVSupportUtils::openLink(QStringLiteral("forum")); });
    forum->setObjectName(QStringLiteral("ForumLink"));
    stack->addRow({}, {website, guide, email, forum}, {}, 0);
    return box;
}
