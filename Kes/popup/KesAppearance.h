#pragma once

// Light and dark appearances. The application's own appearance follows the desktop: its colour-scheme
// preference (the settings portal, platform::ColorScheme) where it states one, else the lightness of the
// application palette. The popup draws in one of the two vibrant appearances, which match the standard
// ones for this question.

#include <QPalette>

enum class KesAppearanceName { Aqua, DarkAqua, VibrantLight, VibrantDark };

class KesAppearance {
public:
    KesAppearance() = delete;

    /// True when the appearance's best match between the standard light and dark appearances is the dark one.
    static bool isDarkAppearance(KesAppearanceName appearance);
    /// The application's effective appearance: the desktop's preference, else the palette's (Aqua or
    /// DarkAqua). Main thread.
    static KesAppearanceName effectiveAppearance();
    /// A palette is dark when its window colour is darker than mid-grey.
    static bool isDarkPalette(const QPalette &palette);
    /// True when the desktop asks for dark but the application palette is light (no platform theme
    /// follows the preference): windows that should follow the desktop then need darkPalette().
    static bool needsDarkPalette();
    /// A dark palette for the Fusion style, every colour group set.
    static QPalette darkPalette();
};
