/*
 * Checks the colour table behind action colours: twelve keys in a fixed order, each with a valid
 * shade for the light and the dark theme. The lookups are compared with one another, so the key
 * list, the palette entries and the single-key functions have to agree. The later tests swap
 * application-wide state, first the Qt palette and then the defaults store, and put it back at
 * their end for the tests that follow.
 */
#include "Kes/actions/core/KesActionColor.h"

#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "XVKit/XVDefaults.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

TEST(KesActionColor, KeysAreTheTwelveInPaletteOrder)
{
    const QStringList keys = KesActionColor::orderedKeys();
    ASSERT_EQ(keys.size(), 12);
    EXPECT_EQ(keys.first(), "red");
    EXPECT_EQ(keys.last(), "brown");
    const QList<QVariantMap> palette = KesActionColor::palette();
    ASSERT_EQ(palette.size(), 12);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys.at(i).toStdString());
        EXPECT_EQ(palette.at(i).value("key").toString(), keys.at(i));
        EXPECT_TRUE(palette.at(i).value("color").value<QColor>().isValid());
        EXPECT_FALSE(palette.at(i).value("name").toString().isEmpty());
        // Each key has a shade of its own in both themes, and the two themes differ.
        const QColor light = KesActionColor::colorForKey(keys.at(i), false);
        const QColor dark = KesActionColor::colorForKey(keys.at(i), true);
        EXPECT_NE(light, dark);
        // Compares each light shade with the ones before it, so twelve keys give 66 pairs; dark
        // shades are checked only against their own light one.
        for (qsizetype j = 0; j < i; ++j)
            EXPECT_NE(light, KesActionColor::colorForKey(keys.at(j), false));
    }
}

TEST(KesActionColor, UnknownKeys)
{
    // Matching is exact and case-sensitive: "Red" fails where "red" passes. A variant that holds
    // no string is refused by type, so the number 1 gives an empty entry.
    const struct {
        QVariant key;
        bool valid;
    } cases[] = {
        {QString(""), false},     {QString("Red"), false}, {QString("gray"), false}, {QString("red"), true},
        {QString("brown"), true}, {QVariant(1), false},    {QVariant(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key.toString().toStdString());
        EXPECT_EQ(!KesActionColor::entryForKey(c.key).isEmpty(), c.valid);
        // The remaining lookups take a QString, so the number and the empty variant are only tried
        // through entryForKey.
        if (c.key.typeId() != QMetaType::QString)
            continue;
        EXPECT_EQ(KesActionColor::isValidKey(c.key.toString()), c.valid);
        EXPECT_EQ(KesActionColor::colorForKey(c.key.toString()).isValid(), c.valid);
    }
    // An unknown key comes back unchanged as its own name, so a caller still has something to
    // show.
    EXPECT_EQ(KesActionColor::localizedNameForKey("gray"), "gray");
    EXPECT_EQ(KesActionColor::localizedNameForKey("mint"), "Mint");
    EXPECT_EQ(KesActionColor::entryForKey(QString("teal")).value("name"), "Teal");
}

TEST(KesActionColor, ColoursFollowTheThemeWhenAskedAgain)
{
    const QPalette saved = QGuiApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QGuiApplication::setPalette(dark);
    // EXPECT rather than ASSERT lets a failure run on to the line that restores the saved palette.
    EXPECT_TRUE(KesActionColor::isDarkAppearance());
    EXPECT_EQ(KesActionColor::colorForKey("blue"), KesActionColor::colorForKey("blue", true));
    // Index 7 counts from zero, so blue is the eighth entry; the entry's colour must follow the
    // current theme too.
    EXPECT_EQ(KesActionColor::palette().at(7).value("color").value<QColor>(),
              KesActionColor::colorForKey("blue", true));

    QPalette light = saved;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    QGuiApplication::setPalette(light);
    EXPECT_FALSE(KesActionColor::isDarkAppearance());
    EXPECT_EQ(KesActionColor::colorForKey("blue"), KesActionColor::colorForKey("blue", false));
    QGuiApplication::setPalette(saved);
}

TEST(KesActionColor, FeaturesFollowTheSetting)
{
    auto defaults =
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());
    XVDefaults::setDefaultsForTesting(defaults);
    EXPECT_FALSE(KesActionColor::colorFeaturesEnabled());
    // The same store is changed after the first query, so the second answer shows that the setting
    // is read anew on each call.
    defaults->setObject(true, "EnableColorFeatures");
    EXPECT_TRUE(KesActionColor::colorFeaturesEnabled());
    XVDefaults::setDefaultsForTesting(nullptr);
}

} // namespace
