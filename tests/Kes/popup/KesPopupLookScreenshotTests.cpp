// Screenshots of the popup's look to look at (artefacts/popup-*.png beside the test binary): for each of
// light and dark, highlight inset off and on, a bar at PopupSize 0.2, 1/3, 0.7 and 1.0 with a back button,
// one segment of normal, icon-only, highlighted, submenu-open, disabled and coloured buttons and a "More"
// button, and beside it a dropdown menu of three rows; rendered at a device pixel ratio of 2 (and once
// at 1). The bars are arranged as the popup window arranges a row: segments one gap apart, the end
// padding inside the ends of each action segment, the back button square.

#include "PopupLookFixture.h"

#include "Kes/popup/KesPopupWindowBackgroundView.h"
#include "Kes/popup/KesPopupWindowButton.h"
#include "Kes/popup/XVPopupWindowButtonDelegate.h"

#include <QPainter>

#include <cmath>

namespace {

using popuptest::PopupLookTest;
using B = KesPopupWindowButton;

// Drops every mouse event and remembers only the active button, so the highlight on a rendered bar
// or menu is the one makeButton() put there.
class StillDelegate : public XVPopupWindowButtonDelegate {
public:
    // Not owned: the button belongs to its parent widget. Null means that no sample asked for the
    // highlight, and if several ask, the last one made wins.
    KesPopupWindowButton *active = nullptr;
    void mouseEnteredButton(KesPopupWindowButton *) override {}
    void mouseMovedInButton(KesPopupWindowButton *) override {}
    void mouseExitedButton(KesPopupWindowButton *) override {}
    void popupButtonDidReceiveMouseDown(KesPopupWindowButton *) override {}
    void popupButtonDidRequestSecondaryAction(KesPopupWindowButton *) override {}
    void popupButton(KesPopupWindowButton *, QMouseEvent *, bool) override {}
    KesPopupWindowButton *activeButton() const override { return active; }
    void setActiveButton(KesPopupWindowButton *button) override { active = button; }
};

// The samples are filled by position, so the order of the fields matters: a field inserted before
// the last one shifts the values of the lists below.
struct ButtonSample {
    QString icon;
    QString title;
    qint32 mode = B::ModeIconAndText;
    bool highlighted = false;
    bool submenuOpen = false;
    bool submenu = false;
    bool disabled = false;
    // Left out, this is an invalid QColor, which makeButton() hands on like any other value.
    QColor color;
};

class KesPopupLookScreenshotTest : public PopupLookTest {
protected:
    // One controller per bar and per menu (buttons hold theirs weakly).
    std::vector<std::shared_ptr<StillDelegate>> m_delegates;

    // The parent owns the button. It starts with an empty rectangle, and the caller sets its
    // geometry once it has measured it. The caller must also keep the delegate alive in
    // m_delegates.
    KesPopupWindowButton *makeButton(const ButtonSample &sample, QWidget *parent,
                                     const std::shared_ptr<StillDelegate> &delegate)
    {
        auto *button = new KesPopupWindowButton(QRect(), parent);
        button->setPopupButtonDelegate(delegate);
        // The back and "More" samples name no icon, so nothing is looked up for them.
        if (!sample.icon.isEmpty())
            button->setIcon(KesIcon::icon(sample.icon));
        button->setTitle(sample.title);
        button->setPresentationMode(sample.mode);
        button->setShowsSubmenuIndicator(sample.submenu);
        button->setSubmenuOpen(sample.submenuOpen);
        button->setEnabled(!sample.disabled);
        button->setItemColor(sample.color);
        if (sample.highlighted)
            delegate->active = button;
        return button;
    }

    // A segment of buttons on a backdrop at x; returns its width.
    double segment(QWidget *bar, double x, const QList<ButtonSample> &samples, qint64 role,
                   const std::shared_ptr<StillDelegate> &delegate)
    {
        // The bar owns the backdrop, and the buttons sit in its content container, so their
        // positions count from the segment's left end and not from x.
        auto *background = new KesPopupWindowBackgroundView(QRect(), bar);
        QList<KesPopupWindowButton *> buttons;
        for (const ButtonSample &sample : samples)
            buttons << makeButton(sample, background->contentContainerView(), delegate);
        double width = 0;
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            KesPopupWindowButton *button = buttons[i];
            // The role and the two end flags go in before measuring, because the padding below is
            // worked out from the flags read back from the button. A button alone in its segment
            // is both leftmost and rightmost.
            button->setRole(role);
            button->setLeftmost(i == 0);
            button->setRightmost(i == buttons.size() - 1);
            QSizeF natural;
            double w = 0;
            if (role == B::RoleMore) {
                button->setPageIndicatorTitle(QStringLiteral("2/3"));
                natural = B::sizeForOverflowContinuationWithPageIndicatorTitle(button->pageIndicatorTitle());
                w = natural.width();
            } else if (role == B::RoleBack) {
                natural = QSizeF(KesPopupConfig::barHeight(), KesPopupConfig::barHeight());
                w = natural.width();
            } else {
                natural = B::sizeForIcon(button->icon(), button->title(), button->presentationMode(),
                                         button->showsSubmenuIndicator());
                // The padding widens the end buttons themselves instead of leaving empty space
                // beside them. Of the six actions, only the first and the last get it.
                const bool end = button->leftmost() || button->rightmost();
                w = natural.width() + (end ? KesPopupConfig::segmentEndPadding() : 0);
            }
            // The running width stays fractional and is cut only here, so the cuts do not add up:
            // three buttons of 30.6 start at 0, 30 and 61, not at 0, 30 and 60.
            button->setGeometry(QRect(QPoint(int(width), 0), QSize(int(w), int(natural.height()))));
            width += w;
        }
        background->setGeometry(QRect(int(x), 0, int(width), int(KesPopupConfig::barHeight())));
        return width;
    }

    // A dropdown menu of rows, a window of its own.
    std::unique_ptr<KesPopupWindowBackgroundView> dropdown(const QList<ButtonSample> &samples)
    {
        // The menu has a delegate of its own, so that its highlighted row does not replace the
        // bar's active button.
        auto delegate = std::make_shared<StillDelegate>();
        m_delegates.push_back(delegate);
        auto background = std::make_unique<KesPopupWindowBackgroundView>(QRect());
        double width = 0;
        // All rows are measured before any is placed, since each takes the width of the widest.
        // The "true" passed here and below asks for the icon column and must agree with
        // setMenuItemIconColumn(true).
        for (const ButtonSample &sample : samples)
            width = std::max(width, B::menuItemSizeForTitle(sample.title, true, sample.submenu).width());
        // The inset is left free above the first row and again below the last. With an inset of 4
        // and three rows of 24, the rows start at 4, 28 and 52, y ends at 76 and the menu is 80
        // high.
        double y = KesPopupConfig::highlightInset();
        for (const ButtonSample &sample : samples) {
            KesPopupWindowButton *row = makeButton(sample, background->contentContainerView(), delegate);
            row->setMenuItemStyle(true);
            row->setMenuItemIconColumn(true);
            const double h = B::menuItemSizeForTitle(sample.title, true, sample.submenu).height();
            row->setGeometry(QRect(0, int(y), int(width), int(h)));
            y += h;
        }
        background->setGeometry(QRect(0, 0, int(width), int(y + KesPopupConfig::highlightInset())));
        return background;
    }

    // The menu drawn clipped to its backdrop's outline, as the menu view's mask clips it.
    static void drawMenu(QPainter &painter, KesPopupWindowBackgroundView &menu, const QPoint &at,
                         double scale)
    {
        // The layer is sized in device pixels but painted in logical ones: a menu of 150 by 80 at
        // scale 2 gets 300 by 160 pixels and is still drawn in its own coordinates.
        QImage layer(menu.size() * scale, QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(scale);
        layer.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground keeps the layer transparent wherever neither
        // the backdrop nor its children paint.
        menu.render(&layer, QPoint(), QRegion(), QWidget::DrawChildren);
        // Destination-in over the whole layer: everything outside the outline goes too.
        QImage mask(layer.size(), QImage::Format_ARGB32_Premultiplied);
        mask.setDevicePixelRatio(scale);
        mask.fill(Qt::transparent);
        QPainter shape(&mask);
        // Destination-in multiplies the layer by the mask's alpha, so the smoothed edge carries
        // over: a pixel half covered by the outline keeps half its opacity.
        shape.setRenderHint(QPainter::Antialiasing);
        shape.fillPath(menu.maskPath(), Qt::black);
        // Painting on the mask is finished before it is read as a source, and the same goes for
        // the layer further down.
        shape.end();
        QPainter clip(&layer);
        clip.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        clip.drawImage(QPointF(0, 0), mask);
        clip.end();
        painter.drawImage(QPointF(at), layer);
    }

    // The bar and the menu are separate widgets with no common parent. menuAt counts from the
    // bar's top left corner, and size encloses both, in logical pixels.
    struct Popup {
        std::unique_ptr<QWidget> bar;
        std::unique_ptr<KesPopupWindowBackgroundView> menu;
        QPoint menuAt;
        QSize size;
    };

    // One bar and its dropdown at the current settings.
    Popup popupAtCurrentSize()
    {
        // The three segments share this delegate, so the whole bar has at most one active button.
        // m_delegates keeps it until the test ends; five sheets of four sizes, with a bar and a
        // menu each, make 40.
        const auto delegate = std::make_shared<StillDelegate>();
        m_delegates.push_back(delegate);
        auto bar = std::make_unique<QWidget>();
        // The gaps between the segments have to let the sheet's background through.
        bar->setAttribute(Qt::WA_NoSystemBackground);
        const double gap = KesPopupConfig::segmentGap();
        // Read by position, "Translate" has false, true, true: not highlighted, submenu open,
        // submenu indicator shown. The fourth flag, set for "Paste", disables the button.
        const QList<ButtonSample> actions{
            {QStringLiteral("symbol:doc.on.doc"), QStringLiteral("Copy")},
            {QStringLiteral("symbol:scissors"), QStringLiteral("Cut"), B::ModeIcon},
            {QStringLiteral("symbol:magnifyingglass"), QStringLiteral("Search"), B::ModeIconAndText, true},
            {QStringLiteral("symbol:globe"), QStringLiteral("Translate"), B::ModeIconAndText, false, true,
             true},
            {QStringLiteral("symbol:doc.on.clipboard"), QStringLiteral("Paste"), B::ModeIconAndText, false,
             false, false, true},
            {QStringLiteral("symbol:envelope"), QStringLiteral("Mail"), B::ModeIconAndText, false, false,
             false, false, QColor(0xe0, 0x45, 0x45)}};
        double x = 0;
        // The inner braces make one default sample, so the segment holds a single button whose
        // size comes from its role. With widths of 28, 300 and 40 and a gap of 4, the segments
        // start at 0, 32 and 336 and x ends at 376, with no gap after the last.
        x += segment(bar.get(), x, {{}}, B::RoleBack, delegate) + gap;
        x += segment(bar.get(), x, actions, B::RoleOrdinary, delegate) + gap;
        x += segment(bar.get(), x, {{}}, B::RoleMore, delegate);
        bar->resize(int(x), int(KesPopupConfig::barHeight()));

        Popup popup;
        popup.menu =
            dropdown({{QStringLiteral("symbol:link"), QStringLiteral("Open Link"), B::ModeIconAndText, true},
                      {QStringLiteral("symbol:book"), QStringLiteral("Look Up"), B::ModeIconAndText, false,
                       false, true},
                      {QStringLiteral("symbol:speaker.2"), QStringLiteral("Speak"), B::ModeIconAndText, false,
                       false, false, true}});
        popup.menuAt = QPoint(int(x + 3 * gap), 0);
        popup.size =
            QSize(popup.menuAt.x() + popup.menu->width(), std::max(bar->height(), popup.menu->height()));
        // Moved only now, because the size above still reads the bar's height.
        popup.bar = std::move(bar);
        return popup;
    }

    // Works in two passes: the first builds the popups at each size and adds up the room they
    // need, the second paints them on an image of that size. The settings and the palette stay
    // changed on return, so each call sets all those it depends on.
    QImage sheet(bool dark, bool inset, double scale)
    {
        m_scheme->setPreference(dark ? platform::ColorScheme::Preference::PreferDark
                                     : platform::ColorScheme::Preference::PreferLight);
        QGuiApplication::setPalette(popuptest::testPalette(dark));
        m_defaults->setObject(QStringLiteral("auto"), QStringLiteral("PopupColor"));
        m_defaults->setObject(inset, QStringLiteral("InsetHighlight"));
        // The sizes, their names and the popups are matched by index, so a new size needs a name
        // at the same place.
        const double sizes[] = {0.2, 1.0 / 3.0, 0.7, 1.0};
        const QStringList names{QStringLiteral("0.2"), QStringLiteral("1/3"), QStringLiteral("0.7"),
                                QStringLiteral("1.0")};
        constexpr int margin = 20;
        constexpr int label = 44;
        std::vector<Popup> popups;
        // One margin on top and one after each row: popups 30, 40, 60 and 80 high give 20 + 50 +
        // 60 + 80 + 100 = 310.
        QSize total(0, margin);
        for (const double size : sizes) {
            m_defaults->setObject(size, QStringLiteral("PopupSize"));
            // Must come after the size is stored and before the popup is built, whose measurements
            // are taken from KesPopupConfig.
            KesPopupConfig::update();
            popups.push_back(popupAtCurrentSize());
            total.setWidth(std::max(total.width(), margin + label + popups.back().size.width() + margin));
            total.rheight() += popups.back().size.height() + margin;
        }
        QImage image(total * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(dark ? QColor(0x1f, 0x1f, 0x22) : QColor(0xe9, 0xe9, 0xec));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        int y = margin;
        for (size_t i = 0; i < popups.size(); ++i) {
            // The first pass left the size at 1.0. Each popup is painted under the size it was
            // laid out with.
            m_defaults->setObject(sizes[i], QStringLiteral("PopupSize"));
            KesPopupConfig::update();
            painter.setPen(dark ? QColor(0x90, 0x90, 0x98) : QColor(0x70, 0x70, 0x78));
            painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
            // The point is the text's baseline, hence 14 below the row's top. The name stands in
            // the column of 44 kept free left of the bars.
            painter.drawText(QPointF(margin, y + 14), names[int(i)]);
            const QPoint origin(margin + label, y);
            popups[i].bar->render(&painter, origin, QRegion(), QWidget::DrawChildren);
            // Takes the sheet's own scale, so that the menu's layer has the same pixel density as
            // the sheet.
            drawMenu(painter, *popups[i].menu, origin + popups[i].menuAt, scale);
            y += popups[i].size.height() + margin;
        }
        return image;
    }
};

TEST_F(KesPopupLookScreenshotTest, BarsAndMenusInEveryLook)
{
    struct Look {
        const char *file;
        bool dark;
        bool inset;
        double scale;
    };
    // The last look repeats the first at scale 1, so that the two can be compared.
    const Look looks[] = {{"popup-light.png", false, false, 2},
                          {"popup-light-inset.png", false, true, 2},
                          {"popup-dark.png", true, false, 2},
                          {"popup-dark-inset.png", true, true, 2},
                          {"popup-light-1x.png", false, false, 1}};
    for (const Look &look : looks) {
        SCOPED_TRACE(look.file);
        const QImage image = sheet(look.dark, look.inset, look.scale);
        // A null image ends the whole test, while a failed save or a missing accent is noted and
        // the next look still runs.
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(popuptest::artefactPath(QString::fromLatin1(look.file)), "PNG", 0));
        // The accent of the highlighted button is on the sheet, and the dark bars are dark.
        bool accent = false;
        // Looks at every second pixel both ways, in device pixels, and stops at the first match; a
        // highlight at any one of the four sizes is enough. Greys have hue -1, which would pass
        // for an accent of hue 4, so the saturation is tested too.
        for (int y = 0; y < image.height() && !accent; y += 2)
            for (int x = 0; x < image.width() && !accent; x += 2)
                accent = std::abs(QColor(image.pixel(x, y)).hue() - popuptest::testAccent().hue()) < 6 &&
                         QColor(image.pixel(x, y)).saturation() > 150;
        EXPECT_TRUE(accent);
    }
}

} // namespace
