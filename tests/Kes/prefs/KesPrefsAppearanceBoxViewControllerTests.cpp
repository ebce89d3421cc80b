// The Appearance box: where the preview puts the bar and the word, and the three controls with the
// settings they write and follow.

#include "Kes/prefs/KesPrefsAppearanceBoxViewController.h"

#include "Kes/prefs/KesPrefsAppearancePreviewView.h"
#include "XVKit/XVDefaults.h"

#include "TestSupport.h"

#include <QComboBox>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(KesPrefsAppearancePreview, TheBarAndTheWordArePlacedByTheTable)
{
    struct Case {
        const char *name;
        QSizeF bounds;
        double barWidth;
        bool under;
        double popupSize;
        QRectF bar;
        QRectF text;
    };
    // A bar 30 high, a word 50 by 17, a pointer distance of 10; the view's origin is its top left.
    const QList<Case> cases{
        {"above, centred", {200, 100}, 150, false, 1.0 / 3, {25, 26.75, 150, 30}, {25, 56.25, 50, 17}},
        // Below: the word moves to the upper half and the bar under it.
        {"under, centred", {200, 100}, 150, true, 1.0 / 3, {25, 43.25, 150, 30}, {25, 26.75, 50, 17}},
        {"too wide starts at 10", {160, 100}, 155, false, 1.0 / 3, {10, 26.75, 155, 30}, {10, 56.25, 50, 17}},
        // Short of room: the bar keeps 4 from the edge it faces and the word moves with it.
        {"above, short", {200, 40}, 150, false, 0, {25, 4, 150, 30}, {25, 34.5, 50, 17}},
        {"under, short", {200, 40}, 150, true, 0, {25, 6, 150, 30}, {25, -11.5, 50, 17}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto geometry = KesPrefsAppearancePreviewView::geometryForBounds(
            c.bounds, c.barWidth, 30, QSizeF(50, 17), c.under, c.popupSize, 10);
        EXPECT_EQ(geometry.barRect, c.bar);
        EXPECT_EQ(geometry.textRect, c.text);
    }
}

class KesPrefsAppearanceBoxTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const char *key : {"PopupSize", "PopupColor", "PopupUnder"})
            XVDefaults::defaults().removeObjectForKey(s(key));
    }
};

TEST_F(KesPrefsAppearanceBoxTest, TheControlsWriteTheSettingsAndFollowThem)
{
    platform::UserDefaults &defaults = XVDefaults::defaults();
    defaults.setObject(s("purple"), s("PopupColor"));
    defaults.setDouble(0.9, s("PopupSize"));
    KesPrefsAppearanceBoxViewController box;
    // An unknown mode shows as Auto; a size between the steps shows at the nearest.
    EXPECT_EQ(box.stylePopUp()->currentText(), s("Auto"));
    EXPECT_EQ(box.sizeSlider()->value(), 3);
    EXPECT_EQ(box.positionPopUp()->currentText(), s("Above Text"));
    // Only Light and Dark have swatches.
    for (int i = 0; i < box.stylePopUp()->count(); ++i)
        EXPECT_EQ(box.stylePopUp()->itemIcon(i).isNull(), i >= 2) << i;

    // The slider stores only the steps.
    for (const auto &[step, size] :
         QList<std::pair<int, double>>{{0, 0.0}, {1, 1.0 / 3}, {2, 2.0 / 3}, {3, 1.0}}) {
        box.sizeSlider()->setValue(step);
        EXPECT_DOUBLE_EQ(defaults.doubleForKey(s("PopupSize")), size) << step;
    }
    emit box.stylePopUp()->activated(3);
    EXPECT_EQ(defaults.stringForKey(s("PopupColor")), s("auto_inverse"));
    emit box.positionPopUp()->activated(1);
    EXPECT_TRUE(defaults.boolForKey(s("PopupUnder")));

    // Written elsewhere, the controls follow.
    defaults.setObject(s("dark"), s("PopupColor"));
    defaults.setBool(false, s("PopupUnder"));
    defaults.setDouble(1.0 / 3, s("PopupSize"));
    EXPECT_EQ(box.stylePopUp()->currentText(), s("Dark"));
    EXPECT_EQ(box.positionPopUp()->currentIndex(), 0);
    EXPECT_EQ(box.sizeSlider()->value(), 1);
}

} // namespace
