// The bar's outline as the user sees it on the screen, through the built Kestrix with a fresh home, the Qt
// test application's white text and xdotool playing the user, light and dark, at 1x and at 1.5x
// (Xft.dpi 144). Without a compositor the rounded corners of every segment and of the feedback window show
// the bar's border, its fill or the document beneath, never a black speck. Enlarged corners are left in
// artefacts/ beside the test binary.

#include "Platform/compositor/linux/X11Compositor.h"
#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

using kestest::dragFrom;
using kestest::findInApp;
using kestest::moveTo;
using kestest::popupWindowFrame;
using kestest::visibleWindowFrame;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

struct Look {
    const char *color; // PopupColor
    int dpi;           // Xft.dpi
};

// The darkest a pixel of the bar's edge may be: the border of the light look (0.6 grey) and the fill of
// the dark one (0.15 grey), less a little for rounding. A black speck is far below either.
int darkestAllowed(const Look &look)
{
    return QString::fromLatin1(look.color) == QLatin1String("dark") ? 30 : 145;
}

QImage screenshot()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

/// The columns of the bar's middle row where the document shows through: the gaps between segments.
QList<QPair<int, int>> segmentsOf(const QImage &shot, const QImage &under, const QRect &bar)
{
    QList<QPair<int, int>> segments;
    const int y = bar.center().y();
    int start = -1;
    for (int x = bar.left(); x <= bar.right() + 1; ++x) {
        const bool inside = x <= bar.right() && shot.pixel(x, y) != under.pixel(x, y);
        if (inside && start < 0)
            start = x;
        if (!inside && start >= 0) {
            segments.append({start, x - 1});
            start = -1;
        }
    }
    return segments;
}

/// The pixels of the four corner squares of the rectangle that are neither what lay beneath nor at least
/// as light as allowed.
QStringList specksInCorners(const QImage &shot, const QList<QImage> &beneath, const QRect &box, int side,
                            int darkest)
{
    QStringList specks;
    const QList<QPoint> corners{box.topLeft(), QPoint(box.right() - side + 1, box.top()),
                                QPoint(box.left(), box.bottom() - side + 1),
                                QPoint(box.right() - side + 1, box.bottom() - side + 1)};
    for (const QPoint &corner : corners) {
        for (int dy = 0; dy < side; ++dy) {
            for (int dx = 0; dx < side; ++dx) {
                const QPoint p = corner + QPoint(dx, dy);
                const QRgb pixel = shot.pixel(p);
                bool seen = false;
                for (const QImage &image : beneath)
                    seen = seen || image.pixel(p) == pixel;
                if (!seen && QColor(pixel).lightness() < darkest)
                    specks.append(QStringLiteral("%1,%2 #%3")
                                      .arg(p.x())
                                      .arg(p.y())
                                      .arg(pixel & 0xffffff, 6, 16, QLatin1Char('0')));
            }
        }
    }
    return specks;
}

/// The region enlarged eight times, pixel for pixel.
void saveEnlarged(const QImage &shot, const QRect &region, const QString &name)
{
    const QImage enlarged =
        shot.copy(region).scaled(region.size() * 8, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QString dir = QCoreApplication::applicationDirPath() + s("/artefacts");
    QDir().mkpath(dir);
    enlarged.save(dir + QLatin1Char('/') + name + s(".png"), "PNG");
}

class KesPopupOutlineRoad : public ::testing::TestWithParam<Look> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable())
            << "build the Kestrix target first";

        kestest::TestApp::Options options;
        options.text = s("alpha beta gamma delta epsilon zeta eta theta iota kappa");
        m_app = std::make_unique<kestest::TestApp>(options);
        ASSERT_TRUE(m_app->isReady());
        m_text = findInApp(
            qint32(m_app->pid()),
            [](const XVUIElementRef &e) {
                return e->title() == QLatin1String("Text") && (e->role() == QLatin1String("AXTextArea") ||
                                                               e->role() == QLatin1String("AXTextField"));
            },
            10000);
        ASSERT_TRUE(m_text) << "the text widget is on the accessibility bus";
        // Away from the screen's edge, so that the whole bar lies over the white document.
        ASSERT_TRUE(
            kestest::xdotool({s("windowmove"), QString::number(m_app->windowId()), s("300"), s("200")}));
        ASSERT_TRUE(kestest::pumpUntil([&] { return m_text->frame().left() >= 300; }, 5000));

        // The desktop's resources are read by Kestrix when it starts: the scale goes in first.
        m_savedResources = kestest::runTool(s("xrdb"), {s("-query")});
        kestest::runTool(s("xrdb"), {s("-nocpp"), s("-merge")}, nullptr,
                         QStringLiteral("Xft.dpi: %1\n").arg(GetParam().dpi).toUtf8());

        if (m_composite) {
            m_manager.start(s("xcompmgr"), {});
            ASSERT_TRUE(m_manager.waitForStarted(5000)) << "xcompmgr (scripts/setup.sh installs it)";
            platform::X11Compositor compositor;
            ASSERT_TRUE(kestest::pumpUntil([&] { return compositor.isRunning(); }, 5000));
        }

        m_home = m_kestrix.home();
        QDir().mkpath(m_home + s("/config/kestrix"));
        QFile defaults(m_home + s("/config/kestrix/com.harrowind.kestrix.plist"));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                                      "<dict><key>PopupColor</key><string>%1</string></dict>\n</plist>\n")
                           .arg(QString::fromLatin1(GetParam().color))
                           .toUtf8());
        defaults.close();
        ASSERT_TRUE(m_kestrix.start());
        ASSERT_TRUE(m_kestrix.waitUntilReady()) << output().toStdString();
        ASSERT_TRUE(kestest::repeatUntilTheBarShows([this] { dragOverWords(); }))
            << "the bar appears after a drag\n"
            << output().toStdString();
        dismiss();
    }

    void TearDown() override
    {
        kestest::xdotool({s("key"), s("Escape")});
        m_kestrix.stop();
        if (m_manager.state() != QProcess::NotRunning) {
            m_manager.terminate();
            if (!m_manager.waitForFinished(2000))
                m_manager.kill();
            m_manager.waitForFinished(2000);
        }
        if (m_savedResources.trimmed().isEmpty())
            kestest::runTool(s("xrdb"), {s("-remove")});
        else
            kestest::runTool(s("xrdb"), {s("-nocpp"), s("-load")}, nullptr, m_savedResources);
        if (HasFailure())
            std::cerr << output().toStdString() << std::endl;
    }

    QString output() { return m_kestrix.output(); }

    void dragOverWords()
    {
        const QRectF frame = m_text->frame();
        dragFrom(frame.topLeft() + QPointF(40, 12), frame.topLeft() + QPointF(120, 12));
    }

    void dismiss() { kestest::dismissBarByClickingIn(m_text->frame()); }

    /// Shows the bar over the selection and returns its frame, with the screen under it (after Escape).
    QRect showBar(QImage *shot, QImage *under)
    {
        dragOverWords();
        if (!kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000))
            return {};
        kestest::pumpFor(400); // the fade-in
        const QRect bar = popupWindowFrame().toRect();
        *shot = screenshot();
        dismiss();
        *under = screenshot();
        return bar;
    }

    /// The corner's side in physical pixels: the corner radius (a third of the 28-point bar) at the scale.
    int cornerSide() const { return int(std::ceil(28.0 / 3 * GetParam().dpi / 96.0)); }

    QString lookName() const
    {
        return QStringLiteral("%1-%2x").arg(QString::fromLatin1(GetParam().color),
                                            GetParam().dpi == 96 ? s("1") : s("1.5"));
    }

    /// Set before SetUp: a compositing manager runs while Kestrix does.
    bool m_composite = false;
    QProcess m_manager;
    std::unique_ptr<kestest::TestApp> m_app;
    XVUIElementRef m_text;
    QByteArray m_savedResources;
    QString m_home;
    kestest::KestrixProcess m_kestrix;
};

TEST_P(KesPopupOutlineRoad, WithoutACompositorNoCornerOfTheBarOrTheFeedbackShowsBlack)
{
    QImage shot;
    QImage under;
    const QRect bar = showBar(&shot, &under);
    ASSERT_FALSE(bar.isEmpty()) << output().toStdString();
    saveEnlarged(shot, bar.adjusted(-8, -8, 8, 8), s("outline-") + lookName() + s("-bar"));
    const QList<QPair<int, int>> segments = segmentsOf(shot, under, bar);
    ASSERT_GE(segments.size(), 1) << "the bar's segments, the document between them";
    const int side = cornerSide();
    for (const auto &segment : segments) {
        SCOPED_TRACE(QStringLiteral("segment %1..%2").arg(segment.first).arg(segment.second).toStdString());
        const QRect box(QPoint(segment.first, bar.top()), QPoint(segment.second, bar.bottom()));
        const QStringList specks = specksInCorners(shot, {under}, box, side, darkestAllowed(GetParam()));
        EXPECT_TRUE(specks.isEmpty()) << specks.join(s("; ")).toStdString();
    }
    const QRect first(QPoint(segments.first().first, bar.top()),
                      QPoint(segments.first().second, bar.bottom()));
    saveEnlarged(shot, QRect(first.topLeft() - QPoint(4, 4), QSize(side * 3, bar.height() + 8)),
                 s("outline-") + lookName() + s("-left-corners"));
    saveEnlarged(
        shot, QRect(QPoint(first.right() - side * 3 + 5, first.top() - 4), QSize(side * 3, bar.height() + 8)),
        s("outline-") + lookName() + s("-right-corners"));

    // The feedback window: "Copy" shows its tick where it was pressed.
    dragOverWords();
    ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000));
    kestest::pumpFor(400);
    const QImage beforePress = screenshot();
    const XVUIElementRef copy = findInApp(
        qint32(m_kestrix.pid()),
        [](const XVUIElementRef &e) {
            return e->title() == QLatin1String("Copy") && e->role() == QLatin1String("AXButton");
        },
        5000);
    ASSERT_TRUE(copy);
    // The toolkit tells the accessibility bus its own logical pixels.
    moveTo(copy->frame().center()); // the buttons report device pixels
    kestest::pumpFor(120);
    kestest::xdotool({s("click"), s("1")});
    ASSERT_TRUE(
        kestest::pumpUntil([] { return !visibleWindowFrame(s("Kestrix Feedback")).isEmpty(); }, 3000));
    kestest::pumpFor(150);
    const QRect feedback = visibleWindowFrame(s("Kestrix Feedback")).toRect();
    const QImage tick = screenshot();
    ASSERT_TRUE(kestest::pumpUntil([] { return visibleWindowFrame(s("Kestrix Feedback")).isEmpty(); }, 4000));
    kestest::pumpFor(300);
    const QImage afterwards = screenshot();
    const QStringList specks =
        specksInCorners(tick, {beforePress, afterwards}, feedback, side, darkestAllowed(GetParam()));
    EXPECT_TRUE(specks.isEmpty()) << "feedback " << specks.join(s("; ")).toStdString();
    saveEnlarged(tick, feedback.adjusted(-4, -4, 4, 4), s("outline-") + lookName() + s("-feedback"));
}

class KesPopupShadowRoad : public KesPopupOutlineRoad {
protected:
    void SetUp() override
    {
        m_composite = true;
        KesPopupOutlineRoad::SetUp();
    }

    /// How much darker the shot is than what lies beneath, at the point.
    static int darkening(const QImage &shot, const QImage &under, QPoint p)
    {
        return QColor(under.pixel(p)).lightness() - QColor(shot.pixel(p)).lightness();
    }
};

TEST_P(KesPopupShadowRoad, UnderACompositorTheBarAndTheFeedbackCastAShadowInTheirMargin)
{
    const double scale = GetParam().dpi / 96.0;
    const int margin = int(std::lround(10 * scale));
    QImage shot;
    QImage under;
    const QRect window = showBar(&shot, &under);
    ASSERT_FALSE(window.isEmpty()) << output().toStdString();
    saveEnlarged(shot, window, s("shadow-") + lookName() + s("-bar"));
    EXPECT_EQ(window.height(), int(std::lround(28 * scale)) + 2 * margin) << "the bar and its margin";
    const QRect bar = window.adjusted(margin, margin, -margin, -margin);
    const int x = bar.left() + 3 * cornerSide();
    // Right under the bar the document is darkened; at the margin's far edge it is untouched.
    EXPECT_GE(darkening(shot, under, QPoint(x, bar.bottom() + 2)), 15);
    EXPECT_GE(darkening(shot, under, QPoint(bar.right() + 2, bar.center().y())), 8);
    EXPECT_LE(std::abs(darkening(shot, under, QPoint(x, window.bottom()))), 3);
    EXPECT_LE(std::abs(darkening(shot, under, QPoint(window.left(), bar.center().y()))), 3);

    // The feedback window: "Copy" shows its tick where it was pressed.
    dragOverWords();
    ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000));
    kestest::pumpFor(400);
    const XVUIElementRef copy = findInApp(
        qint32(m_kestrix.pid()),
        [](const XVUIElementRef &e) {
            return e->title() == QLatin1String("Copy") && e->role() == QLatin1String("AXButton");
        },
        5000);
    ASSERT_TRUE(copy);
    moveTo(copy->frame().center()); // the buttons report device pixels
    kestest::pumpFor(120);
    kestest::xdotool({s("click"), s("1")});
    ASSERT_TRUE(
        kestest::pumpUntil([] { return !visibleWindowFrame(s("Kestrix Feedback")).isEmpty(); }, 3000));
    ASSERT_TRUE(kestest::pumpUntil([] { return popupWindowFrame().isEmpty(); }, 3000)) << "the bar goes";
    kestest::pumpFor(150);
    const QRect feedback = visibleWindowFrame(s("Kestrix Feedback")).toRect();
    const QImage tick = screenshot();
    ASSERT_TRUE(kestest::pumpUntil([] { return visibleWindowFrame(s("Kestrix Feedback")).isEmpty(); }, 4000));
    kestest::pumpFor(300);
    const QImage afterwards = screenshot();
    saveEnlarged(tick, feedback, s("shadow-") + lookName() + s("-feedback"));
    const QRect backdrop = feedback.adjusted(margin, margin, -margin, -margin);
    EXPECT_GE(darkening(tick, afterwards, QPoint(backdrop.center().x(), backdrop.bottom() + 2)), 15);
    EXPECT_LE(std::abs(darkening(tick, afterwards, QPoint(backdrop.center().x(), feedback.bottom()))), 3);
}

class KesPopupTipRoad : public KesPopupOutlineRoad {};

TEST_P(KesPopupTipRoad, TheTooltipTakesTheBarsLook)
{
    dragOverWords();
    ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000));
    kestest::pumpFor(400);
    const QRect bar = popupWindowFrame().toRect();
    const XVUIElementRef search = findInApp(
        qint32(m_kestrix.pid()),
        [](const XVUIElementRef &e) {
            return e->title() == QLatin1String("Search") && e->role() == QLatin1String("AXButton");
        },
        5000);
    ASSERT_TRUE(search);
    moveTo(search->frame().center()); // the buttons report device pixels
    kestest::pumpFor(200);
    const QImage before = screenshot();
    // The first tip waits a second.
    kestest::pumpFor(1600);
    const QImage withTip = screenshot();
    QRect tip;
    for (int y = 0; y < withTip.height(); ++y) {
        for (int x = 0; x < withTip.width(); ++x) {
            if (!bar.contains(x, y) && withTip.pixel(x, y) != before.pixel(x, y))
                tip |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_FALSE(tip.isEmpty()) << "a tip beside the bar";
    saveEnlarged(withTip, tip.united(bar).adjusted(-4, -4, 4, 4), s("tip-") + lookName());
    const int box = QColor(withTip.pixel(tip.left() + 1, tip.top() + 1)).lightness();
    int darkest = 255;
    int lightest = 0;
    for (int y = tip.top(); y <= tip.bottom(); ++y) {
        for (int x = tip.left(); x <= tip.right(); ++x) {
            darkest = std::min(darkest, QColor(withTip.pixel(x, y)).lightness());
            lightest = std::max(lightest, QColor(withTip.pixel(x, y)).lightness());
        }
    }
    if (QString::fromLatin1(GetParam().color) == QLatin1String("dark")) {
        EXPECT_LT(box, 70) << "a dark box";
        EXPECT_GT(lightest, 180) << "with light text";
    } else {
        EXPECT_GT(box, 210) << "a light box";
        EXPECT_LT(darkest, 80) << "with dark text";
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, KesPopupTipRoad, ::testing::Values(Look{"dark", 96}, Look{"light", 96}),
                         [](const ::testing::TestParamInfo<Look> &info) {
                             return std::string(info.param.color) +
                                    (info.param.dpi == 96 ? "1x" : "OneAndAHalfX");
                         });

INSTANTIATE_TEST_SUITE_P(Looks, KesPopupShadowRoad,
                         ::testing::Values(Look{"light", 96}, Look{"dark", 96}, Look{"light", 144}),
                         [](const ::testing::TestParamInfo<Look> &info) {
                             return std::string(info.param.color) +
                                    (info.param.dpi == 96 ? "1x" : "OneAndAHalfX");
                         });

INSTANTIATE_TEST_SUITE_P(Looks, KesPopupOutlineRoad,
                         ::testing::Values(Look{"light", 96}, Look{"dark", 96}, Look{"light", 144},
                                           Look{"dark", 144}),
                         [](const ::testing::TestParamInfo<Look> &info) {
                             return std::string(info.param.color) +
                                    (info.param.dpi == 96 ? "1x" : "OneAndAHalfX");
                         });

} // namespace
