#pragma once

// The settings' semantic colours, resolved from the widget's palette each time they are asked for, so a
// palette or colour-scheme change reaches whoever paints next.

#include <QColor>

class QWidget;

class KesPrefsColors {
public:
    KesPrefsColors() = delete;

    /// Text of less importance: descriptions, subtitles.
    static QColor secondaryLabel(const QWidget *widget);
    /// Text of still less importance: placeholders, disabled hints.
    static QColor tertiaryLabel(const QWidget *widget);
    /// Lines between groups and rows.
    static QColor separator(const QWidget *widget);
    static QColor accent(const QWidget *widget);
    /// The ring around the focused control.
    static QColor focus(const QWidget *widget);
    /// Whether the settings draw dark: the application's effective appearance.
    static bool isDark();
};
