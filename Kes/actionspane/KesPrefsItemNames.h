#pragma once

// How every settings list and sheet names a layout item: whether it is shown under a name of the user's
// own, the subtitle and title suffix naming the extension it is based on, and the rectangles of the drawn
// name that the rename popover anchors to. Plain functions; they read the row model and never change it.

#include "XVKit/XVAttributedString.h"

#include <QFont>
#include <QRect>

#include <optional>

class KesPrefsItemInfo;
class QLabel;

/// The row has a name override, an extension name, and shows a name that is not the extension's.
bool KesItemIsRenamed(const KesPrefsItemInfo &item);
/// "Based on <extension>" for a renamed row, the extension name in bold; none otherwise.
std::optional<XVAttributedString> KesBasedOnSubtitleForItemInfo(const KesPrefsItemInfo &item);
/// The display name in the font and the label colour; with withProvider and a renamed row followed by
/// " → <extension>" in the small secondary style.
XVAttributedString KesItemTitleWithProvider(const KesPrefsItemInfo &item, const QFont &font,
                                            bool withProvider);
/// The part of the label's contents rectangle its text covers: at most the text's width (24 points when
/// there is no text), at the trailing end in a right-to-left layout.
QRect KesTextFieldVisibleTextRect(const QLabel *label);
/// The same for the display-name part only of a renamed row's label, which also shows the extension.
QRect KesItemNameTextRect(const QLabel *label, const KesPrefsItemInfo &item);
