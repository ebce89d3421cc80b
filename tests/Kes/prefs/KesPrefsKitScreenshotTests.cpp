// A small window of the settings kit's controls to look at, in light and in dark (artefacts/prefs-kit-*.png
// beside the test binary): the label factories, a checkbox, an icon view, a titled stack box with a
// described row and a menu button, an untitled box, and a scrolling table list.

#include "Kes/prefs/KesCompatMenuButton.h"
#include "Kes/prefs/KesPrefsColors.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsIconViews.h"
#include "Kes/prefs/KesPrefsLayout.h"
#include "Kes/prefs/KesPrefsScrollingTable.h"
#include "Kes/prefs/KesPrefsStackBox.h"
#include "Kes/prefs/KesPrefsStackView.h"
#include "Kes/prefs/KesTableListView.h"
#include "Platform/appearance/ColorScheme.h"
#include "Platform/appearance/fake/FakeColorScheme.h"

#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using Views = QList<QWidget *>;

// Colours for one of the two runs. Only the Active and Inactive groups are set here, so that a
// window which loses focus looks the same as one that has it; the Disabled group is not touched.
// The window grey (0x30 or 0xf0 in each channel) and the highlight 0x3584e4 are written out again
// as the expected pixels in KitControls, so a change here needs the same change there.
QPalette kitPalette(bool dark)
{
    QPalette palette;
    const QColor window = dark ? QColor(0x30, 0x30, 0x30) : QColor(0xf0, 0xf0, 0xf0);
    const QColor text = dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x20, 0x20, 0x20);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, dark ? QColor(0x22, 0x22, 0x22) : Qt::white);
        palette.setColor(group, QPalette::AlternateBase,
                         dark ? QColor(0x2a, 0x2a, 0x2a) : QColor(0xf5, 0xf5, 0xf5));
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, dark ? QColor(0x3a, 0x3a, 0x3a) : QColor(0xe8, 0xe8, 0xe8));
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    return palette;
}

// The "…" of a menu button, drawn in the text colour.
QIcon ellipsisIcon(const QColor &color)
{
    // A new pixmap holds undefined pixels, so it is filled with transparency before the dots are
    // drawn.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The centres fall at x = 7, 16 and 25 with a radius of 3, so the dots span 4 to 28 and sit in
    // the middle of the 32-pixel square.
    for (int i = 0; i < 3; ++i)
        painter.drawEllipse(QPointF(7 + i * 9, 16), 3, 3);
    return QIcon(pixmap);
}

// Creates the directory on demand; mkpath also succeeds when it already exists. Its result is not
// looked at here: a directory that could not be made shows up as a failed save in the test.
QString artefactPath(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// The parameter is true for dark and false for light. Palette, font and shared colour scheme are
// global to the process, so the fixture sets all three for a run and undoes them afterwards, or
// later tests in the same binary would inherit them.
class KesPrefsKitScreenshotTest : public ::testing::TestWithParam<bool> {
protected:
    std::shared_ptr<platform::FakeColorScheme> m_scheme = std::make_shared<platform::FakeColorScheme>();
    QPalette m_savedPalette;
    QFont m_savedFont;

    void SetUp() override
    {
        // Both must be read before the setters below replace them.
        m_savedPalette = QApplication::palette();
        m_savedFont = QApplication::font();
        QFont font(QStringLiteral("DejaVu Sans"));
        // A size in pixels, unlike one in points, does not depend on the screen's DPI, which keeps
        // the layout and the pictures comparable between machines.
        font.setPixelSize(13);
        QApplication::setFont(font);
        QApplication::setPalette(kitPalette(GetParam()));
        // The scheme has to agree with the palette set above; the test begins by checking that the
        // kit sees the same mode.
        m_scheme->setPreference(GetParam() ? platform::ColorScheme::Preference::PreferDark
                                           : platform::ColorScheme::Preference::PreferLight);
        platform::ColorScheme::setShared(m_scheme);
    }
    void TearDown() override
    {
        platform::ColorScheme::setShared(nullptr);
        QApplication::setPalette(m_savedPalette);
        QApplication::setFont(m_savedFont);
    }
};

TEST_P(KesPrefsKitScreenshotTest, KitControls)
{
    const bool dark = GetParam();
    // Stops at once if the kit disagrees about the mode, since every colour compared further down
    // is chosen by this flag.
    ASSERT_EQ(KesPrefsColors::isDark(), dark);
    const QColor text = QApplication::palette().color(QPalette::WindowText);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Kit"));
    QVBoxLayout *panel = KesPrefsLayout::panelStack();
    panel->setContentsMargins(KesPrefsLayout::sheetPanelEdgeInsets());
    // Hands the layout to the window, which from then on owns it and becomes the parent of the
    // widgets added to it.
    window.setLayout(panel);

    panel->addWidget(KesPrefsControls::singleLineLabelWithText(QStringLiteral("Single-line label")));
    panel->addWidget(KesPrefsControls::wrappingLabelWithText(
        QStringLiteral("A wrapping label runs on to a second line when the panel is too narrow for it.")));
    panel->addWidget(KesPrefsControls::smallLabelWithText(QStringLiteral("Small label")));

    auto *box = new KesPrefsStackBox(QStringLiteral("Popup"));
    QCheckBox *enable = KesPrefsControls::checkBoxWithTitle(QStringLiteral("Show the bar on selection"));
    enable->setChecked(true);
    box->stackView()->addRow(Views{enable}, {}, {}, 8,
                             QStringLiteral("The bar appears beside text you select in any application."));
    auto *button = new KesCompatMenuButton(ellipsisIcon(text), QStringLiteral("More options"));
    // Each call builds a fresh menu and gives it away. It holds three actions, because the
    // separator counts as one; the check on the opened menu relies on that number.
    button->syncWithMenuProvider([] {
        auto menu = std::make_unique<QMenu>();
        menu->addAction(QStringLiteral("Check Now"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
        menu->addSeparator();
        menu->addAction(QStringLiteral("Reset"));
        return menu;
    });
    // 7200 seconds back gives "2 hours ago". The text is made once, here, and the moments that
    // pass before it is checked could not bring it to three hours anyway.
    QLabel *updated = KesPrefsControls::singleLineLabelWithText(
        QStringLiteral("Checked: ") +
        KesPrefsControls::relativeTimeStringForDate(QDateTime::currentDateTimeUtc().addSecs(-2 * 3600)));
    box->stackView()->addRow(
        Views{KesPrefsIconViews::iconViewWithImage(ellipsisIcon(Qt::black), KesPrefsColors::accent(nullptr)),
              updated},
        {}, Views{button}, 8);
    panel->addWidget(box);

    auto *plain = new KesPrefsStackBox;
    plain->stackView()->addRow(Views{
        KesPrefsControls::secondaryWrappingLabelWithText(QStringLiteral("An untitled box draws no frame."))});
    panel->addWidget(plain);

    KesPrefsScrollingTable table = KesPrefsScrollingTable::scrollingTableWithHeader(true);
    // The view does not own its model. This local must live as long as the table is looked at; the
    // items set below belong to the model.
    QStandardItemModel model(3, 1);
    model.setHorizontalHeaderLabels({QStringLiteral("Action")});
    const QStringList names{QStringLiteral("Copy"), QStringLiteral("Search the web"),
                            QStringLiteral("Spell")};
    for (int row = 0; row < 3; ++row)
        model.setItem(row, 0, new QStandardItem(names[row]));
    table.tableView()->setModel(&model);
    table.tableView()->verticalHeader()->setDefaultSectionSize(24);
    // Must come after setModel, which gives the view a new selection model and would drop an
    // earlier selection. Row 1 is the one whose colour is sampled later.
    table.tableView()->selectionModel()->select(model.index(1, 0), QItemSelectionModel::ClearAndSelect |
                                                                       QItemSelectionModel::Rows);
    table.applyFrameConstraintsForRows(3, 320);
    panel->addWidget(table.scrollView());

    // The height is asked for only now, when all the controls are in the layout.
    window.resize(360, window.sizeHint().height());
    window.show();
    // Lets the show, layout and paint events run before the window is grabbed.
    kestest::pumpFor(20);
    const QImage shot = window.grab().toImage();
    const QString path =
        artefactPath(dark ? QStringLiteral("prefs-kit-dark.png") : QStringLiteral("prefs-kit-light.png"));
    ASSERT_TRUE(shot.save(path));

    // The window's own background, the button's dots in the text colour, the selected row in the accent.
    const QColor background = dark ? QColor(0x30, 0x30, 0x30) : QColor(0xf0, 0xf0, 0xf0);
    // Relies on no control covering this corner pixel. Here and below, widget coordinates index
    // the picture directly, which holds at a device pixel ratio of 1.
    EXPECT_EQ(shot.pixelColor(2, 2), background);
    const QRect buttonRect(button->mapTo(&window, QPoint(0, 0)), button->size());
    int dots = 0;
    for (int y = buttonRect.top(); y <= buttonRect.bottom(); ++y) {
        for (int x = buttonRect.left(); x <= buttonRect.right(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            // Lightness runs from 0 to 255, and the margin of 30 takes in softened edges. In dark
            // mode the text is 240, so pixels above 210 count and the window's 48 does not; in
            // light mode the text is 32, so 3 to 61 count and the window's 240 does not.
            if (std::abs(pixel.lightness() - text.lightness()) < 30)
                ++dots;
        }
    }
    // A lower bound instead of an exact number, as scaling and antialiasing change how many pixels
    // come out near the text colour.
    EXPECT_GT(dots, 10);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(updated->text(), QStringLiteral("Checked: 2 hours ago"));
    // visualRect answers in viewport coordinates, hence the mapping from the viewport and not from
    // the table. A third of the width right of the centre is about five sixths across, past the
    // short text, so the sample hits plain highlight and not a letter.
    const QRect row = table.tableView()->visualRect(model.index(1, 0));
    const QPoint inRow =
        table.tableView()->viewport()->mapTo(&window, row.center() + QPoint(row.width() / 3, 0));
    EXPECT_EQ(shot.pixelColor(inRow), QColor(0x35, 0x84, 0xe4));

    // The button's menu as it opens below it, filled by its provider.
    QMenu *menu = button->managedMenu();
    // popup returns at once, where exec would block the test in its own event loop.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    ASSERT_TRUE(kestest::pumpUntil([&] { return menu->isVisible(); }));
    kestest::pumpFor(20);
    ASSERT_EQ(menu->actions().size(), 3);
    const QImage menuShot = menu->grab().toImage();
    ASSERT_TRUE(menuShot.save(artefactPath(dark ? QStringLiteral("prefs-kit-menu-dark.png")
                                                : QStringLiteral("prefs-kit-menu-light.png"))));
    EXPECT_GT(menuShot.width(), 60);
    // The provider's actions last only while the menu is open. The wait allows for their being
    // removed after hide has returned.
    menu->hide();
    ASSERT_TRUE(kestest::pumpUntil([&] { return menu->actions().isEmpty(); }));
}

// Runs the test twice, light first, and ends the test names in Light and Dark in place of an
// index.
INSTANTIATE_TEST_SUITE_P(LightAndDark, KesPrefsKitScreenshotTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("Dark") : std::string("Light");
                         });

} // namespace
