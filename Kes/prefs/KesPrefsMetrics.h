#pragma once

// The spacing table every settings screen is laid out with, in logical pixels.

class KesPrefsMetrics {
public:
    KesPrefsMetrics() = delete;

    /// Edges of sheets and panels, header and bottom-bar insets.
    static constexpr int outerMargin = 18;
    /// Spacing between controls, panel and row stacks.
    static constexpr int innerMargin = 8;
    /// Tight spacing; a row's description sits tightMargin - 1 below it.
    static constexpr int tightMargin = 5;
    static constexpr int boxVMargin = 6;
    static constexpr int boxHMargin = 6;
    /// Width and height of icon views and option icons.
    static constexpr int iconSize = 16;
    /// Opacity of the icon beside a checkbox option.
    static constexpr double iconAlpha = 0.9;
};
