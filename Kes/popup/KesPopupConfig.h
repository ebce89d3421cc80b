#pragma once

// The popup's look and geometry, derived from the settings in one place: bar and button heights, image and
// text placement, corner radius, highlight inset, pointer distance, colours, light or dark drawing, the
// submenu marker style, dismissal distances and times and the width budget.
//
// The derived values are process-wide (class-level) and read through the static methods; they are zero
// until update() first ran, which the shared instance does when it is made (main() makes it before the
// application delegate registers the defaults, whose registration then updates them again). The instance
// holds no state of its own: it watches the settings and the desktop's light or dark appearance and posts
// KesPopupConfigDidChangeNotification after recomputing. Main thread only.

#include "Kes/popup/KesAppearance.h"
#include "Kes/popup/KesTextAttributes.h"
#include "XVKit/XVKeyValueObserver.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class XVDefaultsController;
namespace platform {
class ColorScheme;
}

inline const QString KesPopupConfigDidChangeNotification =
    QStringLiteral("KesPopupConfigDidChangeNotification");

class KesPopupConfig : public QObject, public XVKeyValueObserver {
    Q_OBJECT
public:
    /// The one instance the program uses, made on first call and never destroyed.
    static KesPopupConfig &sharedInstance();

    /// Runs update() and starts watching the settings of watchedKeys() in the current defaults store and
    /// the desktop's appearance. Tests make their own instances over their own defaults.
    KesPopupConfig();
    ~KesPopupConfig() override;

    /// PopupSize 1/3, PopupColor "auto", PopupUnder NO.
    static QVariantMap initialDefaults();
    /// The settings whose change recomputes the values.
    static QStringList watchedKeys();

    /// Recomputes every stored value from the defaults store.
    static void update();

    /// The application's effective appearance is dark.
    static bool systemDark();
    /// The mode when it is "light", "dark", "auto" or "auto_inverse", else "auto".
    static QString effectivePopupColorModeForColorMode(const QVariant &mode);
    /// The style when it is "chevron", "dot", "triangle" or "none", else the advanced setting's default.
    static QString effectiveSubmenuIndicatorStyleForStyle(const QVariant &style);
    /// The popup draws light: "light" yes, "dark" no, "auto" the opposite of systemDark, "auto_inverse"
    /// the same as systemDark.
    static bool lightMode();
    static KesAppearanceName popupAppearance();

    // Colours, for the drawing appearance of lightMode.
    /// The label colour: black or white at 85%.
    static QColor foregroundColor();
    /// The desktop's accent colour (the palette's highlight) at 90%.
    static QColor highlightBackgroundColor();
    /// The palette's highlighted text colour.
    static QColor highlightForegroundColor();
    /// The label colour at 60%.
    static QColor disabledForegroundColor();
    /// The label colour at 14%: the look of a button whose submenu is open.
    static QColor submenuOpenBackgroundColor();

    // Constants.
    static constexpr double kFullAlpha = 1.0;
    static constexpr double kFadeDownIntervalSeconds = 0.2;
    static constexpr double kLongDismissIntervalSeconds = 5.0;
    static constexpr double kSegmentEndPaddingPoints = 2.0;
    static double fullAlpha() { return kFullAlpha; }
    static double fadeDownInterval() { return kFadeDownIntervalSeconds; }
    static double longDismissInterval() { return kLongDismissIntervalSeconds; }
    static double segmentEndPadding() { return kSegmentEndPaddingPoints; }

    // Stored values (as of the last update).
    static double popupSize();
    static double dismissDistance();
    static double dismissInterval();
    static double widthFactor();
    static double maxWidth();
    static QString colorMode();
    static QString submenuIndicatorStyle();
    static bool revealsContextMenuOnHover();
    static double buttonHeight();
    static QPointF imageOffset();
    static QPointF textPosition();
    static double pointerDistance();
    static double cornerRadius();
    static double highlightInset();
    static KesTextAttributes textAttributes();
    /// The band's font size in points.
    static double fontSize();

    // Computed on each call.
    static double barHeight() { return buttonHeight(); }
    static double imageHeight();
    /// The larger of 4 and the ceiling of 0.16 × the bar height.
    static double segmentGap();

    void observeValueForKeyPath(const QString &keyPath, const void *object, const QVariantMap &change,
                                void *context) override;
    /// The desktop switched between light and dark: a change only for the modes that follow it.
    void systemAppearanceDidChange();
    /// update(), then the notification.
    void notifyConfigDidChange();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The controller and the colour-scheme source observed, kept so that a test replacing either does not
    // leave this instance's observations behind.
    XVDefaultsController *m_controller = nullptr;
    QStringList m_observedKeys;
    std::shared_ptr<platform::ColorScheme> m_colorScheme;
    int m_colorSchemeToken = 0;
};
