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
    return isDarkPalette(QGuiApplication::palette()) ? KesAppearanceName::DarkAqua : KesAppearanceName::Aqua;
}

bool KesAppearance::isDarkPalette(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}
