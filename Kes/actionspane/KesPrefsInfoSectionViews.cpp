/*
 * Builds the widgets for a sheet's header row and for its titled sections of label and value rows.
 * Styled text travels as attributed strings: one function makes them from plain text and a font,
 * another turns them into HTML for the rich-text labels. The HTML carries only bold and colour, so
 * the header also sets its label's font from the first run. The widgets returned have no parent,
 * so the caller must place them in a layout or delete them.
 */
#include "Kes/actionspane/KesPrefsInfoSectionViews.h"

#include "Kes/popup/KesSymbols.h"
#include "Kes/prefs/KesLinkView.h"
#include "Kes/prefs/KesPrefsColors.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsIconViews.h"
#include "Kes/prefs/KesPrefsMetrics.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include <cmath>

// The text colour is copied from the application palette at the time of the call, so text made
// earlier does not follow a later palette change.
XVAttributedString KesSheetAttributedText(const QString &text, const QFont &font)
{
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(QApplication::palette().color(QPalette::WindowText));
    return XVAttributedString(text.isNull() ? QString(QLatin1String("")) : text, format);
}

// Writes one span per run, with bold and colour as its only styles; family and size are left to
// the label's own font. DemiBold and heavier count as bold, while Medium does not. A run lacking a
// property gets no style for it.
QString KesSheetAttributedHtml(const XVAttributedString &text)
{
    QString html;
    for (const XVAttributedString::Run &run : text.runs()) {
        QStringList style;
        if (run.format.hasProperty(QTextFormat::FontWeight) && run.format.fontWeight() >= QFont::DemiBold)
            style.append(QStringLiteral("font-weight:bold"));
        if (run.format.hasProperty(QTextFormat::ForegroundBrush))
            style.append(
                QStringLiteral("color:%1").arg(run.format.foreground().color().name(QColor::HexArgb)));
        // Both values go into a single arg call, so a "%1" or "%2" inside the text is not taken
        // for a placeholder. Escaping makes a text such as "a < b" appear as written instead of
        // being read as markup.
        html += QStringLiteral("<span style=\"%1\">%2</span>")
                    .arg(style.join(QLatin1Char(';')), run.text.toHtmlEscaped());
    }
    return html;
}

namespace {

// Child widgets have no opacity setting of their own, so an effect does the fading. The view takes
// ownership of the effect and deletes one set earlier.
void applyAlpha(QWidget *view, double alpha)
{
    auto *effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(alpha);
    view->setGraphicsEffect(effect);
}

void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

// Lays out an optional icon beside a column of title and optional subtitle. The subtitle view
// becomes a child of the row. Both out parameters may be null; the pointers they receive belong to
// the row and are valid only as long as it lives, and the icon pointer is null when the image is
// null.
QWidget *KesSheetHeaderRow(const QImage &image, const XVAttributedString &title, QWidget *subtitleView,
                           QLabel **titleLabelOut, QLabel **iconViewOut)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("KesSheetHeaderRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(KesPrefsMetrics::innerMargin);
    QLabel *iconView = nullptr;
    if (!image.isNull()) {
        iconView = KesPrefsIconViews::iconViewWithImage(QIcon(QPixmap::fromImage(image)));
        applyAlpha(iconView, KesPrefsMetrics::iconAlpha);
        iconView->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addWidget(iconView, 0, Qt::AlignTop);
    }
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(1);
    QLabel *titleLabel = KesPrefsControls::wrappingLabelWithText(QString());
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel->setTextFormat(Qt::RichText);
    // An empty title still gets a label in the bold application font, so text set later through
    // titleLabelOut has the right look.
    if (title.isEmpty()) {
        QFont bold = QApplication::font();
        bold.setBold(true);
        titleLabel->setFont(bold);
    } else {
        // The HTML names no family or size, so these come from the first run and apply to the
        // whole title.
        if (!title.runs().isEmpty())
            titleLabel->setFont(title.runs().first().format.font());
        titleLabel->setText(KesSheetAttributedHtml(title));
    }
    // Uses the plain string, as the label's own text is HTML with span tags.
    titleLabel->setAccessibleName(title.string());
    columnLayout->addWidget(titleLabel);
    if (subtitleView) {
        subtitleView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        columnLayout->addWidget(subtitleView);
    }
    column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout->addWidget(column, 1, Qt::AlignTop);
    if (titleLabelOut)
        *titleLabelOut = titleLabel;
    if (iconViewOut)
        *iconViewOut = iconView;
    return row;
}

// Gives access to the row's layout so that more views can be added. A null row, or a widget whose
// layout is missing or of another kind, gives null.
QHBoxLayout *KesSheetHeaderRowLayout(QWidget *headerRow)
{
    return headerRow ? qobject_cast<QHBoxLayout *>(headerRow->layout()) : nullptr;
}

// Builds the section in two passes over the rows: the first finds the widest label, the second
// creates the row views with that width. With no rows, just the title and an empty container
// remain.
QWidget *KesSheetInfoSectionView(const KesPrefsSheetInfo &info)
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("KesSheetInfoSection"));
    section->setAccessibleName(info.title());
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(KesPrefsMetrics::tightMargin);
    QLabel *title = KesPrefsControls::smallLabelWithText(info.title());
    QFont bold = KesPrefsControls::smallFont();
    bold.setBold(true);
    title->setFont(bold);
    title->setObjectName(QStringLiteral("KesSheetInfoSectionTitle"));
    layout->addWidget(title);

    auto *rows = new QWidget;
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(4);
    const QFontMetricsF metrics(KesPrefsControls::smallFont());
    // Each row has its own layout, so a shared fixed width is what aligns the values. Widths are
    // rounded up so that the text is not cut: labels of 41.2 and 63.5 give 64 for both.
    int labelWidth = 0;
    for (const auto &row : info.rows())
        labelWidth = std::max(labelWidth, int(std::ceil(metrics.horizontalAdvance(row->label()))));
    for (const auto &row : info.rows()) {
        auto *rowView = new QWidget;
        rowView->setObjectName(QStringLiteral("KesSheetInfoRow"));
        auto *rowLayout = new QHBoxLayout(rowView);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(5);
        QLabel *label = KesPrefsControls::smallLabelWithText(row->label());
        label->setObjectName(QStringLiteral("KesSheetInfoRowLabel"));
        setTextColor(label, KesPrefsColors::secondaryLabel(label));
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        label->setFixedWidth(labelWidth);
        rowLayout->addWidget(label, 0, Qt::AlignTop);
        QWidget *valueView = nullptr;
        // The first match decides the value's form: link, then symbol with text, then text alone.
        // A row with both a link and a symbol shows only the link, and an attributed value is used
        // only when it has neither.
        if (!row->linkURL().isEmpty()) {
            valueView = new KesLinkView(row->value(), QString(), row->linkURL());
        } else if (!row->symbolName().isEmpty()) {
            valueView = new QWidget;
            auto *valueLayout = new QHBoxLayout(valueView);
            valueLayout->setContentsMargins(0, 0, 0, 0);
            valueLayout->setSpacing(3);
            QLabel *symbol = KesPrefsIconViews::iconViewWithImage(
                QIcon(QPixmap::fromImage(KesSymbols::imageNamed(row->symbolName()))),
                row->symbolColor() ? *row->symbolColor()
                                   : QApplication::palette().color(QPalette::WindowText));
            symbol->setObjectName(QStringLiteral("KesSheetInfoRowSymbol"));
            symbol->setAccessibleName(row->symbolName());
            valueLayout->addWidget(symbol, 0, Qt::AlignVCenter);
            QLabel *text = KesPrefsControls::smallWrappingLabelWithText(row->value());
            text->setObjectName(QStringLiteral("KesSheetInfoRowValue"));
            valueLayout->addWidget(text, 1, Qt::AlignVCenter);
        } else {
            QLabel *text = KesPrefsControls::smallWrappingLabelWithText(row->value());
            // The attributed value replaces the plain text set just before, and the accessible
            // name again gets the text without tags.
            if (!row->attributedValue().isEmpty()) {
                text->setTextFormat(Qt::RichText);
                text->setText(KesSheetAttributedHtml(row->attributedValue()));
                text->setAccessibleName(row->attributedValue().string());
            }
            text->setTextInteractionFlags(Qt::NoTextInteraction);
            text->setObjectName(QStringLiteral("KesSheetInfoRowValue"));
            valueView = text;
        }
        // Applied after the branches so that link, symbol and text values alike fill the width
        // left beside the label.
        valueView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        rowLayout->addWidget(valueView, 1);
        rowsLayout->addWidget(rowView);
    }
    layout->addWidget(rows);
    return section;
}
