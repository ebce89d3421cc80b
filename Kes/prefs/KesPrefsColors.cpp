/*
 * Derives the greys from the palette's WindowText by lowering its alpha, so they blend with what
 * lies behind them and suit dark and light text alike.
 */
#include "Kes/prefs/KesPrefsColors.h"

#include "Kes/popup/KesAppearance.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace {

QPalette paletteOf(const QWidget *widget)
{
    // Without a widget the application's palette stands in.
    return widget ? widget->palette() : QApplication::palette();
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

QColor KesPrefsColors::secondaryLabel(const QWidget *widget)
{
    return withAlpha(paletteOf(widget).color(QPalette::WindowText), isDark() ? 0.55 : 0.5);
}

QColor KesPrefsColors::tertiaryLabel(const QWidget *widget)
{
    return withAlpha(paletteOf(widget).color(QPalette::WindowText), 0.25);
}

QColor KesPrefsColors::separator(const QWidget *widget)
{
    return withAlpha(paletteOf(widget).color(QPalette::WindowText), 0.1);
}

QColor KesPrefsColors::accent(const QWidget *widget)
{
    // The Active group is named so that the accent does not change when the window loses focus.
    return paletteOf(widget).color(QPalette::Active, QPalette::Highlight);
}

QColor KesPrefsColors::focus(const QWidget *widget)
{
    return withAlpha(accent(widget), 0.5);
}

bool KesPrefsColors::isDark()
{
    return KesAppearance::isDarkAppearance(KesAppearance::effectiveAppearance());
}
