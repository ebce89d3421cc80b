/*
 * Decides whether the program should look dark and supplies the palette for it. The desktop's
 * stated preference comes first; without one, the lightness of the application's current palette
 * decides. needsDarkPalette compares that answer with the palette in use, and darkPalette builds
 * the replacement. Nothing here installs the palette; that is left to the caller.
 */
#include "Kes/popup/KesAppearance.h"

#include "Platform/appearance/ColorScheme.h"

#include <QGuiApplication>

bool KesAppearance::isDarkAppearance(KesAppearanceName appearance)
{
    switch (appearance) {
    case KesAppearanceName::DarkAqua:
    case KesAppearanceName::VibrantDark:
        return true;
    case KesAppearanceName::Aqua:
    case KesAppearanceName::VibrantLight:
        return false;
    }
    // Reached only by a value outside the enum, which counts as light.
    return false;
}

KesAppearanceName KesAppearance::effectiveAppearance()
{
    switch (platform::ColorScheme::shared()->preference()) {
    case platform::ColorScheme::Preference::PreferDark:
        return KesAppearanceName::DarkAqua;
    case platform::ColorScheme::Preference::PreferLight:
        return KesAppearanceName::Aqua;
    case platform::ColorScheme::Preference::NoPreference:
        break;
    }
    // Only the two Aqua names are ever returned; the vibrant ones matter just as input to
    // isDarkAppearance.
    return isDarkPalette(QGuiApplication::palette()) ? KesAppearanceName::DarkAqua : KesAppearanceName::Aqua;
}

bool KesAppearance::isDarkPalette(const QPalette &palette)
{
    // Judges by the window colour alone, with exactly 0.5 counting as light. The window colour of
    // darkPalette, 0x2d in each channel, has a lightness of 45/255, about 0.18, and so counts as
    // dark.
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

// True only when the desktop prefers dark while the current palette is light. Without a preference
// both halves read the same palette and cannot differ. Once darkPalette is installed the answer
// turns false, so a repeated check does not ask for it again.
bool KesAppearance::needsDarkPalette()
{
    return isDarkAppearance(effectiveAppearance()) && !isDarkPalette(QGuiApplication::palette());
}

QPalette KesAppearance::darkPalette()
{
    const QColor window(0x2d, 0x2d, 0x2d);
    const QColor base(0x1e, 0x1e, 0x1e);
    const QColor text(0xea, 0xea, 0xea);
    const QColor disabledText(0x7f, 0x7f, 0x7f);
    const QColor button(0x3a, 0x3a, 0x3a);
    const QColor highlight(0x35, 0x84, 0xe4);
    // The constructor derives a full set of colours from these two; the calls below then replace
    // the roles that need exact values.
    QPalette palette(button, window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4a));
    palette.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x40));
    palette.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
    palette.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x5c, 0xa8, 0xff));
    palette.setColor(QPalette::LinkVisited, QColor(0xb0, 0x8c, 0xff));
    // Setting a role without a group writes it for all groups, so the disabled colours must come
    // after the general ones or they would be overwritten.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
    palette.setColor(QPalette::Disabled, QPalette::Button, QColor(0x33, 0x33, 0x33));
    return palette;
}
