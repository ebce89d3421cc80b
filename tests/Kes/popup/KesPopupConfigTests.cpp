// The popup configuration: the size bands and their boundaries (PopupSize is read in single precision),
// the derived geometry with and without the inset highlight, colour modes and their appearance, the
// submenu indicator style, and when the change notification is posted.

#include "PopupLookFixture.h"

#include "Kes/popup/KesAppearance.h"
#include "Platform/notification/NotificationCenter.h"
#include "XVKit/XVDrawing.h"

#include <QFontMetricsF>

namespace {

using popuptest::PopupLookTest;

// Cases write settings through the fixture's m_defaults and the desktop's preference through
// m_scheme, then read the static getters of KesPopupConfig. Where no instance is alive, a case
// calls update() or uses the fixture's set() after changing a setting. The notification cases
// create an instance and call no update() themselves, so the new values they read show that the
// instance heard the change.
class KesPopupConfigTest : public PopupLookTest {};

TEST_F(KesPopupConfigTest, DefaultsGiveTheSecondSmallestBand)
{
    // The stored 1/3 is narrowed to float and widened again, which gives about 0.33333334, so the
    // expectation repeats both conversions. A plain 1.0 / 3.0 would fail, because EXPECT_DOUBLE_EQ
    // tolerates a difference of only four units in the last place.
    EXPECT_DOUBLE_EQ(KesPopupConfig::popupSize(), static_cast<double>(static_cast<float>(1.0 / 3.0)));
    EXPECT_EQ(KesPopupConfig::barHeight(), 28);
    EXPECT_EQ(KesPopupConfig::buttonHeight(), 28);
    EXPECT_EQ(KesPopupConfig::pointerDistance(), 15.5);
    EXPECT_EQ(KesPopupConfig::cornerRadius(), 8);
    EXPECT_EQ(KesPopupConfig::imageHeight(), 18);
    EXPECT_EQ(KesPopupConfig::segmentGap(), 5);
    EXPECT_EQ(KesPopupConfig::highlightInset(), 0);
    EXPECT_EQ(KesPopupConfig::colorMode(), "auto");
    EXPECT_EQ(KesPopupConfig::submenuIndicatorStyle(), "triangle");
    EXPECT_EQ(KesPopupConfig::dismissDistance(), 40);
    EXPECT_EQ(KesPopupConfig::dismissInterval(), 0.5);
    EXPECT_EQ(KesPopupConfig::widthFactor(), 0.95);
    EXPECT_EQ(KesPopupConfig::maxWidth(), 1350);
    EXPECT_FALSE(KesPopupConfig::revealsContextMenuOnHover());
    EXPECT_EQ(KesPopupConfig::segmentEndPadding(), 2);
    EXPECT_EQ(KesPopupConfig::fadeDownInterval(), 0.2);
    EXPECT_EQ(KesPopupConfig::longDismissInterval(), 5);
    EXPECT_EQ(KesPopupConfig::fullAlpha(), 1);
}

// One row of the band table: the two settings to store, then the geometry they must give. The rows
// are filled by position, so a new field has to go into the same place in each of them.
struct BandCase {
    double size;
    bool inset;
    double buttonHeight;
    QPointF imageOffset;
    QPointF textPosition;
    double imageHeight;
    double segmentGap;
    double pointerDistance;
    double cornerRadius;
    double highlightInset;
    double fontSize;
};

TEST_F(KesPopupConfigTest, SizeBandsAndTheirBoundaries)
{
    // A stored 0.3 or 0.6 reads slightly above itself in single precision and takes the band above; 0.9
    // reads slightly below and stays in its band.
    const BandCase cases[] = {
        {0.0, false, 22, {5, 4}, {5, 3.5}, 14, 4, 14, 6, 0, 11.5},
        {0.2, false, 22, {5, 4}, {5, 3.5}, 14, 4, 14, 6, 0, 11.5},
        {0.2, true, 26, {5, 6}, {5, 5.5}, 14, 5, 14, 6, 2, 11.5},
        {0.3, false, 28, {7.5, 5}, {8, 6}, 18, 5, 15.5, 8, 0, 13.5},
        {1.0 / 3.0, true, 32, {7.5, 7}, {8, 8}, 18, 6, 15.5, 8, 3, 13.5},
        {0.6, false, 34, {9, 6}, {10, 6.5}, 22, 6, 19.5, 10, 0, 17.5},
        {0.7, false, 34, {9, 6}, {10, 6.5}, 22, 6, 19.5, 10, 0, 17.5},
        {0.7, true, 38, {9, 8}, {10, 8.5}, 22, 7, 19.5, 10, 3, 17.5},
        {0.9, false, 34, {9, 6}, {10, 6.5}, 22, 6, 19.5, 10, 0, 17.5},
        {0.91, false, 40, {11, 7}, {12, 7}, 26, 7, 23, 12, 0, 21},
        {1.0, false, 40, {11, 7}, {12, 7}, 26, 7, 23, 12, 0, 21},
        {1.0, true, 44, {11, 9}, {12, 9}, 26, 8, 23, 12, 3, 21},
    };
    for (const BandCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "PopupSize " << c.size << (c.inset ? " inset" : ""));
        m_defaults->setObject(c.size, QStringLiteral("PopupSize"));
        m_defaults->setObject(c.inset, QStringLiteral("InsetHighlight"));
        // No KesPopupConfig instance is alive to hear the two writes, so the geometry is
        // recomputed by hand. Both settings are stored first, so the values read below belong to
        // the new pair and not to a mix with the previous row.
        KesPopupConfig::update();
        EXPECT_EQ(KesPopupConfig::buttonHeight(), c.buttonHeight);
        EXPECT_EQ(KesPopupConfig::imageOffset(), c.imageOffset);
        EXPECT_EQ(KesPopupConfig::textPosition(), c.textPosition);
        EXPECT_EQ(KesPopupConfig::imageHeight(), c.imageHeight);
        EXPECT_EQ(KesPopupConfig::segmentGap(), c.segmentGap);
        EXPECT_EQ(KesPopupConfig::pointerDistance(), c.pointerDistance);
        EXPECT_EQ(KesPopupConfig::cornerRadius(), c.cornerRadius) << "the inset never changes the radius";
        EXPECT_EQ(KesPopupConfig::highlightInset(), c.highlightInset);
        EXPECT_EQ(KesPopupConfig::fontSize(), c.fontSize);
    }
}

TEST_F(KesPopupConfigTest, TitleFontIsSizedInLogicalPixels)
{
    // 21 points is 21 logical pixels: the title of the largest band fits its 36-point base height. Sized
    // as Qt points it would be 28 pixels at 96 dpi, a third too big.
    set(QStringLiteral("PopupSize"), 1.0);
    const QFont font = KesPopupConfig::textAttributes().font;
    EXPECT_NEAR(XVDrawing::fontSize(font), 21.0, 1e-9);
    // Given a paint device, QFontMetricsF measures for that device. Nothing is drawn, so the
    // smallest of images will do.
    QImage canvas(4, 4, QImage::Format_ARGB32_Premultiplied);
    const QFontMetricsF metrics(font, &canvas);
    // 21 * 1.164 is 24.44, so anything from 23.84 to 25.04 passes, which leaves room for rounded
    // ascent and descent. At 28 pixels the sum would be near 32.6 and fail.
    EXPECT_NEAR(metrics.ascent() + metrics.descent(), 21.0 * 1.164, 0.6) << "DejaVu Sans at 21 pixels";
    EXPECT_EQ(font.family(), "DejaVu Sans");
}

TEST_F(KesPopupConfigTest, ColourModesFollowTheSettingAndTheDesktop)
{
    // mode is a QVariant so that a value that is no string can be stored as well. effective is the
    // mode reported after unknown values are replaced, while light is the outcome once the desktop
    // has been taken into account.
    struct Case {
        QVariant mode;
        bool systemDark;
        QString effective;
        bool light;
    };
    // The two fixed modes are paired with the opposite desktop to show that it has no say. An
    // unknown word and a number both count as "auto" and then follow the desktop: "purple" on a
    // dark desktop gives the dark look, 7 on a light one the light look.
    const Case cases[] = {
        {QStringLiteral("light"), true, QStringLiteral("light"), true},
        {QStringLiteral("dark"), false, QStringLiteral("dark"), false},
        {QStringLiteral("auto"), false, QStringLiteral("auto"), true},
        {QStringLiteral("auto"), true, QStringLiteral("auto"), false},
        {QStringLiteral("auto_inverse"), false, QStringLiteral("auto_inverse"), false},
        {QStringLiteral("auto_inverse"), true, QStringLiteral("auto_inverse"), true},
        {QStringLiteral("purple"), true, QStringLiteral("auto"), false},
        {QVariant(7), false, QStringLiteral("auto"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode.toString().toStdString());
        m_scheme->setPreference(c.systemDark ? platform::ColorScheme::Preference::PreferDark
                                             : platform::ColorScheme::Preference::PreferLight);
        m_defaults->setObject(c.mode, QStringLiteral("PopupColor"));
        KesPopupConfig::update();
        EXPECT_EQ(KesPopupConfig::systemDark(), c.systemDark);
        EXPECT_EQ(KesPopupConfig::colorMode(), c.effective);
        EXPECT_EQ(KesPopupConfig::lightMode(), c.light);
        EXPECT_EQ(KesPopupConfig::popupAppearance(),
                  c.light ? KesAppearanceName::VibrantLight : KesAppearanceName::VibrantDark);
        // Text is black on light and white on dark with the same alpha of 217 out of 255.
        // Comparing rgba() includes that alpha, which rgb() would hide.
        EXPECT_EQ(KesPopupConfig::foregroundColor().rgba(),
                  c.light ? qRgba(0, 0, 0, 217) : qRgba(255, 255, 255, 217));
        EXPECT_EQ(KesPopupConfig::textAttributes().foregroundColor, KesPopupConfig::foregroundColor());
    }
    EXPECT_EQ(KesPopupConfig::effectivePopupColorModeForColorMode(QVariant()), "auto") << "no setting at all";
}

TEST_F(KesPopupConfigTest, TheDesktopSchemeWinsOverThePaletteWhichDecidesWithoutIt)
{
    // The steps build on each other: the palette turned dark below stays dark for the rest of the
    // case, so the later light answer can come only from the preference.
    EXPECT_FALSE(KesPopupConfig::systemDark()) << "a light palette and no preference";
    QGuiApplication::setPalette(popuptest::testPalette(true));
    EXPECT_TRUE(KesPopupConfig::systemDark()) << "a dark palette";
    m_scheme->setPreference(platform::ColorScheme::Preference::PreferLight);
    EXPECT_FALSE(KesPopupConfig::systemDark()) << "the desktop prefers light";
    // These answers depend on the appearance name alone: Aqua is light although the dark palette
    // is still set.
    EXPECT_FALSE(KesAppearance::isDarkAppearance(KesAppearanceName::Aqua));
    EXPECT_TRUE(KesAppearance::isDarkAppearance(KesAppearanceName::DarkAqua));
    EXPECT_TRUE(KesAppearance::isDarkAppearance(KesAppearanceName::VibrantDark));
    EXPECT_FALSE(KesAppearance::isDarkAppearance(KesAppearanceName::VibrantLight));
}

TEST_F(KesPopupConfigTest, ColoursOfTheStates)
{
    set(QStringLiteral("PopupColor"), QStringLiteral("light"));
    // rgb() reports the colour as opaque, so the alpha needs a check of its own. The tolerance of
    // 0.003 covers rounding to 8 bits: 0.9 * 255 is 229.5, stored as 230, which reads back as
    // 0.90196.
    EXPECT_EQ(KesPopupConfig::highlightBackgroundColor().rgb(), popuptest::testAccent().rgb());
    EXPECT_NEAR(KesPopupConfig::highlightBackgroundColor().alphaF(), 0.9, 0.003);
    EXPECT_EQ(KesPopupConfig::highlightForegroundColor(), QColor(Qt::white));
    EXPECT_EQ(KesPopupConfig::disabledForegroundColor().rgb(), QColor(Qt::black).rgb());
    EXPECT_NEAR(KesPopupConfig::disabledForegroundColor().alphaF(), 0.6, 0.003);
    EXPECT_NEAR(KesPopupConfig::submenuOpenBackgroundColor().alphaF(), 0.14, 0.003);
}

TEST_F(KesPopupConfigTest, SubmenuIndicatorStyles)
{
    for (const QString style : {QStringLiteral("chevron"), QStringLiteral("dot"), QStringLiteral("triangle"),
                                QStringLiteral("none")}) {
        set(QStringLiteral("PopupSubmenuIndicatorStyle"), style);
        EXPECT_EQ(KesPopupConfig::submenuIndicatorStyle(), style);
    }
    // The normalising functions are called directly here, without storing anything. An unknown
    // style and a missing one both fall back to the default.
    EXPECT_EQ(KesPopupConfig::effectiveSubmenuIndicatorStyleForStyle(QStringLiteral("arrow")), "triangle");
    EXPECT_EQ(KesPopupConfig::effectiveSubmenuIndicatorStyleForStyle(QVariant()), "triangle");
    // Mode names are case-sensitive: "Dark" is not "dark" and is treated as unknown.
    EXPECT_EQ(KesPopupConfig::effectivePopupColorModeForColorMode(QStringLiteral("Dark")), "auto");
}

// Counts the change notifications of one configuration instance.
struct NotificationCount {
    int count = 0;
    // The callback captures this, so a NotificationCount must stay where it was constructed; a
    // copied or moved one would leave the callback counting in the old object.
    platform::NotificationObservation observation;
    // Passing the sender limits the count to the notifications of that one instance.
    explicit NotificationCount(const KesPopupConfig *sender)
        : observation(KesPopupConfigDidChangeNotification, sender,
                      [this](const platform::Notification &) { ++count; })
    {}
};

TEST_F(KesPopupConfigTest, WatchedSettingsRecomputeAndNotify)
{
    KesPopupConfig config;
    // Declared after config and so destroyed before it, which means the sender outlives the
    // observation.
    NotificationCount heard(&config);
    m_defaults->setObject(1.0, QStringLiteral("PopupSize"));
    EXPECT_EQ(heard.count, 1);
    EXPECT_EQ(KesPopupConfig::barHeight(), 40) << "recomputed before the notification";
    m_defaults->setObject(true, QStringLiteral("InsetHighlight"));
    m_defaults->setObject(true, QStringLiteral("PopupUnder"));
    m_defaults->setObject(300, QStringLiteral("PopupMaxWidth"));
    // One notification for the size plus one for each of the three writes since.
    EXPECT_EQ(heard.count, 4);
    EXPECT_EQ(KesPopupConfig::maxWidth(), 300);
    m_defaults->setObject(true, QStringLiteral("SomethingElse"));
    EXPECT_EQ(heard.count, 4) << "an unwatched key";
}

TEST_F(KesPopupConfigTest, SwitchingTheDesktopAppearanceNotifiesOnlyTheFollowingModes)
{
    KesPopupConfig config;
    NotificationCount heard(&config);
    // The number beside a mode is how many notifications one switch of the desktop must cause.
    const std::pair<QString, int> modes[] = {{QStringLiteral("auto"), 1},
                                             {QStringLiteral("auto_inverse"), 1},
                                             {QStringLiteral("light"), 0},
                                             {QStringLiteral("dark"), 0}};
    bool dark = false;
    for (const auto &[mode, expected] : modes) {
        SCOPED_TRACE(mode.toStdString());
        m_defaults->setObject(mode, QStringLiteral("PopupColor"));
        // Storing the mode can notify too, so the count starts afresh just before the desktop
        // switches.
        heard.count = 0;
        // The flag flips on each pass and is not reset, so every pass makes a real change: dark,
        // light, dark, light. Setting the same preference twice could leave nothing to hear.
        dark = !dark;
        m_scheme->setPreference(dark ? platform::ColorScheme::Preference::PreferDark
                                     : platform::ColorScheme::Preference::PreferLight);
        EXPECT_EQ(heard.count, expected);
    }
    // Without a preference the palette decides, and its change is heard too.
    m_defaults->setObject(QStringLiteral("auto"), QStringLiteral("PopupColor"));
    m_scheme->setPreference(platform::ColorScheme::Preference::NoPreference);
    // Both the mode and the preference have just changed, so their notifications are dropped
    // before the palette is tested alone.
    heard.count = 0;
    QGuiApplication::setPalette(popuptest::testPalette(true));
    EXPECT_EQ(heard.count, 1);
    EXPECT_FALSE(KesPopupConfig::lightMode());
}

TEST_F(KesPopupConfigTest, AnInstanceStopsWatchingWhenDestroyed)
{
    {
        KesPopupConfig config;
        // Exactly one observer, with none left after the scope, also shows that the fixture itself
        // does not watch the scheme.
        EXPECT_EQ(m_scheme->observerCount(), 1);
    }
    EXPECT_EQ(m_scheme->observerCount(), 0);
    m_defaults->setObject(1.0, QStringLiteral("PopupSize")); // nothing left to call
    // The registered default is the full double 1/3; the narrowing to float seen in the first case
    // belongs to reading the setting.
    EXPECT_EQ(KesPopupConfig::initialDefaults(),
              (QVariantMap{{"PopupSize", 1.0 / 3.0}, {"PopupColor", "auto"}, {"PopupUnder", false}}));
}

} // namespace
