#pragma once

// The views the extension and action sheets share: a sheet's header row (icon, title, optional
// subtitle, room for a trailing menu button) and the two-column table of one information section.

#include "Kes/actionspane/KesPrefsSheetInfo.h"
#include "XVKit/XVAttributedString.h"

#include <QFont>
#include <QImage>
#include <QString>

class QHBoxLayout;
class QLabel;
class QWidget;

/// The text (empty for null) in the font and the label colour.
XVAttributedString KesSheetAttributedText(const QString &text, const QFont &font);
/// Rich text of the runs (escaped), for a label.
QString KesSheetAttributedHtml(const XVAttributedString &text);

/// The header row; the caller appends its menu button to headerLayout. Gives back the title label and
/// the icon view (null without an image).
QWidget *KesSheetHeaderRow(const QImage &image, const XVAttributedString &title, QWidget *subtitleView,
                           QLabel **titleLabelOut = nullptr, QLabel **iconViewOut = nullptr);
/// The horizontal layout of a header row made above.
QHBoxLayout *KesSheetHeaderRowLayout(QWidget *headerRow);
QWidget *KesSheetInfoSectionView(const KesPrefsSheetInfo &info);
