/*
 * Turns the popup settings into the measurements, colours and text attributes that views read
 * through static getters. update() reads the settings, picks a size band and fills one
 * process-wide set of values; until it has first run, the getters that read this set give zeros,
 * false and empty strings. The shared instance watches the settings, the colour scheme and
 * application events, and answers a relevant change by updating first and posting a notification
 * second. Colours are not kept as final: they are worked out on each call from the stored colour
 * mode and the current system appearance.
 */
#include "Kes/popup/KesPopupConfig.h"

#include "Kes/shell/core/KesTweaks.h"
#include "Platform/appearance/ColorScheme.h"
#include "Platform/notification/NotificationCenter.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDrawing.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

const QString kPopupSizeKey = QStringLiteral("PopupSize");
const QString kPopupColorKey = QStringLiteral("PopupColor");
const QString kPopupUnderKey = QStringLiteral("PopupUnder");
const QString kInsetHighlightKey = QStringLiteral("InsetHighlight");
const QString kIndicatorStyleKey = QStringLiteral("PopupSubmenuIndicatorStyle");
const QString kValuesPrefix = QStringLiteral("values.");

constexpr double kLabelAlpha = 0.85;
constexpr double kHighlightAlpha = 0.9;
constexpr double kDisabledAlpha = 0.6;
constexpr double kSubmenuOpenAlpha = 0.14;

struct SizeBand {
    double baseHeight;
    double fontSize;
    double pointerDistance;
    QPointF imageOffset;
    QPointF textPosition;
};

// Strict comparisons, largest band first.
SizeBand bandForSize(double s)
{
    // The size arrives rounded to single precision, which decides the edges: 0.6 becomes slightly
    // more than 0.6 and gets this function's 30-point band, while 0.9 becomes slightly less than
    // 0.9 and stays in that band too. The initial 1/3 gives the 24-point band.
    if (s > 0.9)
        return {36, 21, 23, {11, 5}, {12, 6}};
    if (s > 0.6)
        return {30, 17.5, 19.5, {9, 4}, {10, 5.5}};
    if (s > 0.3)
        return {24, 13.5, 15.5, {7.5, 3}, {8, 5}};
    return {18, 11.5, 14, {5, 2}, {5, 2.5}};
}

// The class-level values, one copy per process.
struct Values {
    double popupSize = 0;
    double dismissDistance = 0;
    double dismissInterval = 0;
    double widthFactor = 0;
    double maxWidth = 0;
    QString colorMode;
    QString submenuIndicatorStyle;
    bool revealsContextMenuOnHover = false;
    double buttonHeight = 0;
    QPointF imageOffset;
    QPointF textPosition;
    double pointerDistance = 0;
    double cornerRadius = 0;
    double highlightInset = 0;
    double fontSize = 0;
    KesTextAttributes textAttributes;
};

Values &values()
{
    // Never destroyed: views may read it while static destruction runs.
    static auto *stored = new Values;
    return *stored;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

} // namespace

KesPopupConfig &KesPopupConfig::sharedInstance()
{
    static auto *instance = new KesPopupConfig;
    return *instance;
}

KesPopupConfig::KesPopupConfig()
{
    // Runs before any observer is added, so the values are filled by the time a change can be
    // reported.
    update();
    XVDefaultsController &controller = XVDefaults::defaultsController();
    for (const QString &key : watchedKeys()) {
        // Only accepted keys are remembered, so the destructor removes exactly the observers that
        // were added.
        if (controller.addObserver(this, kValuesPrefix + key))
            m_observedKeys.append(key);
    }
    m_controller = &controller;
    m_colorSchemeToken =
        platform::ColorScheme::shared()->addObserver([this] { systemAppearanceDidChange(); });
    m_colorScheme = platform::ColorScheme::shared();
    // Installed on the application object, the filter also sees events meant for other objects;
    // eventFilter sorts them out.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

KesPopupConfig::~KesPopupConfig()
{
    for (const QString &key : std::as_const(m_observedKeys))
        m_controller->removeObserver(this, kValuesPrefix + key);
    if (m_colorScheme)
        m_colorScheme->removeObserver(m_colorSchemeToken);
}

QVariantMap KesPopupConfig::initialDefaults()
{
    return {{kPopupSizeKey, 1.0 / 3.0}, {kPopupColorKey, QStringLiteral("auto")}, {kPopupUnderKey, false}};
}

QStringList KesPopupConfig::watchedKeys()
{
    // A key that update() reads must be listed here or among the initial defaults, or a change to
    // it goes unnoticed until something else causes an update. PopupUnder is not read by update(),
    // but a change to it still posts the notification.
    QStringList keys = initialDefaults().keys();
    keys << QStringLiteral("PopupDismissDistance") << QStringLiteral("PopupDismissTime")
         << QStringLiteral("PopupWidthFactor") << QStringLiteral("PopupMaxWidth") << kIndicatorStyleKey
         << QStringLiteral("PopupRevealContextMenuOnHover") << kInsetHighlightKey;
    return keys;
}

void KesPopupConfig::update()
{
    const platform::UserDefaults &defaults = XVDefaults::defaults();
    Values &v = values();
    // Read in single precision, as stored by the settings slider: 0.3 becomes slightly more than 0.3.
    v.popupSize = static_cast<double>(static_cast<float>(defaults.doubleForKey(kPopupSizeKey)));
    v.dismissDistance = defaults.doubleForKey(QStringLiteral("PopupDismissDistance"));
    v.dismissInterval = defaults.doubleForKey(QStringLiteral("PopupDismissTime"));
    v.widthFactor = defaults.doubleForKey(QStringLiteral("PopupWidthFactor"));
    v.maxWidth = defaults.doubleForKey(QStringLiteral("PopupMaxWidth"));

    // Must be set before the text attributes at the end, because foregroundColor() reads the
    // stored mode.
    v.colorMode = effectivePopupColorModeForColorMode(defaults.objectForKey(kPopupColorKey));
    v.submenuIndicatorStyle =
        effectiveSubmenuIndicatorStyleForStyle(defaults.objectForKey(kIndicatorStyleKey));
    v.revealsContextMenuOnHover = defaults.boolForKey(QStringLiteral("PopupRevealContextMenuOnHover"));

    const SizeBand band = bandForSize(v.popupSize);
    v.buttonHeight = band.baseHeight;
    v.imageOffset = band.imageOffset;
    v.textPosition = band.textPosition;
    v.pointerDistance = band.pointerDistance;
    // Taken from the band's height before the padding below is added: 24 gives a radius of 8, with
    // or without the inset highlight.
    v.cornerRadius = band.baseHeight / 3.0;
    v.fontSize = band.fontSize;

    const bool inset = defaults.boolForKey(kInsetHighlightKey);
    v.highlightInset = inset ? (v.popupSize > 0.3 ? 3 : 2) : 0;
    // The height grows by twice what the image offset gains, so the image keeps its size. In the
    // 24-point band the inset gives height 32 and offset 7, the plain style 28 and 5;
    // imageHeight() is 18 in both cases.
    v.buttonHeight += inset ? 8 : 4;
    v.imageOffset.ry() += inset ? 4 : 2;
    v.textPosition.ry() += inset ? 3 : 1;

    v.textAttributes = {XVDrawing::systemFontOfSize(band.fontSize), foregroundColor()};
}

bool KesPopupConfig::systemDark()
{
    return KesAppearance::isDarkAppearance(KesAppearance::effectiveAppearance());
}

QString KesPopupConfig::effectivePopupColorModeForColorMode(const QVariant &mode)
{
    static const QStringList modes{QStringLiteral("light"), QStringLiteral("dark"), QStringLiteral("auto"),
                                   QStringLiteral("auto_inverse")};
    // A missing value, another type or an unknown word falls back to "auto"; the match is
    // case-sensitive.
    if (mode.typeId() == QMetaType::QString && modes.contains(mode.toString()))
        return mode.toString();
    return QStringLiteral("auto");
}

QString KesPopupConfig::effectiveSubmenuIndicatorStyleForStyle(const QVariant &style)
{
    static const QStringList styles{QStringLiteral("chevron"), QStringLiteral("dot"),
                                    QStringLiteral("triangle"), QStringLiteral("none")};
    // The same check as for the colour mode, but the fallback comes from the tweaks.
    if (style.typeId() == QMetaType::QString && styles.contains(style.toString()))
        return style.toString();
    return KesTweakDefaultSubmenuIndicatorStyle();
}

// The system appearance is asked for on each call and not stored, so "auto" and "auto_inverse"
// follow it without an update. With a dark system, "auto" gives false and "auto_inverse" true.
// "dark" reaches the last line, as does the empty mode before the first update.
bool KesPopupConfig::lightMode()
{
    const QString &mode = values().colorMode;
    if (mode == QLatin1String("light"))
        return true;
    if (mode == QLatin1String("auto"))
        return !systemDark();
    if (mode == QLatin1String("auto_inverse"))
        return systemDark();
    return false;
}

KesAppearanceName KesPopupConfig::popupAppearance()
{
    return lightMode() ? KesAppearanceName::VibrantLight : KesAppearanceName::VibrantDark;
}

QColor KesPopupConfig::foregroundColor()
{
    return withAlpha(lightMode() ? QColor(Qt::black) : QColor(Qt::white), kLabelAlpha);
}

QColor KesPopupConfig::highlightBackgroundColor()
{
    // Names the active colour group, so the highlight does not depend on which window has the
    // focus.
    return withAlpha(QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight),
                     kHighlightAlpha);
}

QColor KesPopupConfig::highlightForegroundColor()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::HighlightedText);
}

QColor KesPopupConfig::disabledForegroundColor()
{
    return withAlpha(foregroundColor(), kDisabledAlpha);
}

QColor KesPopupConfig::submenuOpenBackgroundColor()
{
    return withAlpha(foregroundColor(), kSubmenuOpenAlpha);
}

double KesPopupConfig::popupSize()
{
    return values().popupSize;
}

double KesPopupConfig::dismissDistance()
{
    return values().dismissDistance;
}

double KesPopupConfig::dismissInterval()
{
    return values().dismissInterval;
}

double KesPopupConfig::widthFactor()
{
    return values().widthFactor;
}

double KesPopupConfig::maxWidth()
{
    return values().maxWidth;
}

QString KesPopupConfig::colorMode()
{
    return values().colorMode;
}

QString KesPopupConfig::submenuIndicatorStyle()
{
    return values().submenuIndicatorStyle;
}

bool KesPopupConfig::revealsContextMenuOnHover()
{
    return values().revealsContextMenuOnHover;
}

double KesPopupConfig::buttonHeight()
{
    return values().buttonHeight;
}

QPointF KesPopupConfig::imageOffset()
{
    return values().imageOffset;
}

QPointF KesPopupConfig::textPosition()
{
    return values().textPosition;
}

double KesPopupConfig::pointerDistance()
{
    return values().pointerDistance;
}

double KesPopupConfig::cornerRadius()
{
    return values().cornerRadius;
}

double KesPopupConfig::highlightInset()
{
    return values().highlightInset;
}

KesTextAttributes KesPopupConfig::textAttributes()
{
    // The colour follows the drawing appearance, which may have changed since the last update.
    KesTextAttributes attributes = values().textAttributes;
    // Changes the copy only; the stored attributes keep the colour of the last update.
    attributes.foregroundColor = foregroundColor();
    return attributes;
}

double KesPopupConfig::fontSize()
{
    return values().fontSize;
}

double KesPopupConfig::imageHeight()
{
    // Takes the vertical offset off both the top and the bottom, which centres the image in the
    // button.
    return buttonHeight() - 2 * imageOffset().y();
}

double KesPopupConfig::segmentGap()
{
    // Rounded up to a whole number and never below 4: a bar height of 20 gives 3.2 and so 4, one
    // of 30 gives 4.8 and so 5.
    return std::max(4.0, std::ceil(0.16 * barHeight()));
}

void KesPopupConfig::observeValueForKeyPath(const QString &, const void *, const QVariantMap &, void *)
{
    // Which key changed does not matter, since update() reads all its settings again.
    notifyConfigDidChange();
}

void KesPopupConfig::systemAppearanceDidChange()
{
    // Reads the setting itself, not the stored mode. With a fixed light or dark mode the popup
    // looks the same under either system appearance, so nothing is posted.
    const QString mode =
        effectivePopupColorModeForColorMode(XVDefaults::defaults().objectForKey(kPopupColorKey));
    if (mode == QLatin1String("auto") || mode == QLatin1String("auto_inverse"))
        notifyConfigDidChange();
}

void KesPopupConfig::notifyConfigDidChange()
{
    // Must come before the post, so that an observer calling the getters finds the new values.
    update();
    platform::NotificationCenter::defaultCenter().post(KesPopupConfigDidChangeNotification, this);
}

bool KesPopupConfig::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance()) {
        // Without a colour-scheme preference the palette tells light from dark; the font is the titles'.
        if (event->type() == QEvent::ApplicationPaletteChange)
            systemAppearanceDidChange();
        else if (event->type() == QEvent::ApplicationFontChange)
            notifyConfigDidChange();
    }
    // The base class lets the event through, so the application still handles the change itself.
    return QObject::eventFilter(watched, event);
}
