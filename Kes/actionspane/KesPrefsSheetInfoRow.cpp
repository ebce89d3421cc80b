/*
 * Builds the rows of the settings sheet; the factories with a link or a symbol go through the
 * two-argument one and then set their extra fields, so null texts are dealt with in the
 * constructor alone.
 */
#include "Kes/actionspane/KesPrefsSheetInfoRow.h"

// Swaps a null text for an empty non-null one, so isNull() is false for label and value alike.
KesPrefsSheetInfoRow::KesPrefsSheetInfoRow(const QString &label, const QString &value)
    : m_label(label.isNull() ? QString(QLatin1String("")) : label),
      m_value(value.isNull() ? QString(QLatin1String("")) : value)
{}

KesPrefsSheetInfoRowPtr KesPrefsSheetInfoRow::rowWithLabel(const QString &label, const QString &value)
{
    return std::make_shared<KesPrefsSheetInfoRow>(label, value);
}

KesPrefsSheetInfoRowPtr KesPrefsSheetInfoRow::rowWithLabel(const QString &label, const QString &value,
                                                           const QUrl &linkURL)
{
    auto row = rowWithLabel(label, value);
    row->setLinkURL(linkURL);
    return row;
}

KesPrefsSheetInfoRowPtr KesPrefsSheetInfoRow::rowWithLabel(const QString &label, const QString &value,
                                                           const QString &symbolName,
                                                           const std::optional<QColor> &symbolColor)
{
    auto row = rowWithLabel(label, value);
    row->setSymbolName(symbolName);
    row->setSymbolColor(symbolColor);
    return row;
}
