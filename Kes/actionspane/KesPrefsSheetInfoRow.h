#pragma once

// One label and value of an information section of a settings sheet. The value may carry a link (shown
// as a link view), a symbol before it, or a styled form shown in place of the plain text.

#include "XVKit/XVAttributedString.h"

#include <QColor>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class KesPrefsSheetInfoRow;
using KesPrefsSheetInfoRowPtr = std::shared_ptr<KesPrefsSheetInfoRow>;

class KesPrefsSheetInfoRow {
public:
    /// A null label or value becomes the empty string.
    KesPrefsSheetInfoRow(const QString &label, const QString &value);

    static KesPrefsSheetInfoRowPtr rowWithLabel(const QString &label, const QString &value);
    static KesPrefsSheetInfoRowPtr rowWithLabel(const QString &label, const QString &value,
                                                const QUrl &linkURL);
    static KesPrefsSheetInfoRowPtr rowWithLabel(const QString &label, const QString &value,
                                                const QString &symbolName,
                                                const std::optional<QColor> &symbolColor);

    const QString &label() const { return m_label; }
    const QString &value() const { return m_value; }
    /// Shown instead of value() when not empty.
    const XVAttributedString &attributedValue() const { return m_attributedValue; }
    void setAttributedValue(const XVAttributedString &value) { m_attributedValue = value; }
    const QUrl &linkURL() const { return m_linkURL; }
    void setLinkURL(const QUrl &url) { m_linkURL = url; }
    const QString &symbolName() const { return m_symbolName; }
    void setSymbolName(const QString &name) { m_symbolName = name; }
    /// The label colour when none.
    const std::optional<QColor> &symbolColor() const { return m_symbolColor; }
    void setSymbolColor(const std::optional<QColor> &color) { m_symbolColor = color; }

private:
    QString m_label;
    QString m_value;
    XVAttributedString m_attributedValue;
    QUrl m_linkURL;
    QString m_symbolName;
    std::optional<QColor> m_symbolColor;
};
