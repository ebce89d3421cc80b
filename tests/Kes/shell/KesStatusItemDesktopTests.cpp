// The tray icon as a user sees it: in a real tray host (trayer) on the test desktop, where it must show
// the artwork rather than an empty square. The test saves what the panel shows as a PNG
// (<build>/screenshots/tray-icon.png) for a person to look at.

#include "Kes/shell/KesStatusItem.h"

#include "XVKit/XVDefaults.h"

#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/trayhost/TrayHost.h"

#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class QuietDelegate : public KesStatusItemDelegate {
public:
    bool isKesEnabled() const override { return true; }
    void setKesEnabled(bool) override {}
    bool isAxEnabled() const override { return true; }
    QString denyDecisionForFrontmostApp() const override { return {}; }
    void showPrefs() override {}
    void showDebugConsole() override {}
    void quit() override {}
};

QStringList g_warnings;

void recordWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings.append(message);
}

struct Geometry {
    QRect rect;
    bool valid = false;
};

// The trayer panel's window and its place on the screen, through xdotool.
Geometry trayerGeometry()
{
    int code = -1;
    const QByteArray ids = kestest::runTool(
        QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")}, &code);
    const QList<QByteArray> lines = ids.trimmed().split('\n');
    if (code != 0 || lines.isEmpty() || lines.first().isEmpty())
        return {};
    const QByteArray shell = kestest::runTool(
        QStringLiteral("xdotool"),
        {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::fromLatin1(lines.last())},
        &code);
    QMap<QByteArray, int> values;
    for (const QByteArray &line : shell.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            values.insert(line.left(equals), line.mid(equals + 1).toInt());
    }
    if (code != 0 || values.value("WIDTH") <= 0 || values.value("HEIGHT") <= 0)
        return {};
    return {QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT")), true};
}

// Pixels that stand out from the panel's own colour (its most common one).
int inkPixels(const QImage &image, QRgb *background)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb common = 0;
    int most = -1;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.value() > most) {
            most = it.value();
            common = it.key();
        }
    }
    *background = common;
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += std::abs(qGray(image.pixel(x, y)) - qGray(common)) > 96 ? 1 : 0;
    return ink;
}

TEST(KesStatusItemDesktop, TheTrayIconShowsItsArtworkInATrayHost)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    auto defaults =
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());
    defaults->registerDefaults({{QStringLiteral("ShowInMenuBar"), true}});
    XVDefaults::setDefaultsForTesting(defaults);
    platform::TrayHost::setShared(nullptr);

    // A light panel of its own colour, so that the artwork's contrast does not depend on a theme.
    QProcess trayer;
    trayer.start(QStringLiteral("trayer"),
                 {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                  QStringLiteral("left"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                  QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--heighttype"),
                  QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("24"),
                  QStringLiteral("--transparent"), QStringLiteral("true"), QStringLiteral("--alpha"),
                  QStringLiteral("0"), QStringLiteral("--tint"), QStringLiteral("0xe8e8e8")});
    ASSERT_TRUE(trayer.waitForStarted()) << "install trayer (scripts/setup.sh)";
    ASSERT_TRUE(kestest::pumpUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
        << "trayer did not take the tray";
    Geometry panel;
    ASSERT_TRUE(kestest::pumpUntil([&] { return (panel = trayerGeometry()).valid; }, 10000));

    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    QuietDelegate delegate;
    auto item = std::make_unique<KesStatusItem>(&delegate);
    ASSERT_TRUE(item->trayIcon()->isVisible());

    QImage shot;
    QRgb background = 0;
    int ink = 0;
    kestest::pumpUntil(
        [&] {
            panel = trayerGeometry();
            shot =
                QGuiApplication::primaryScreen()
                    ->grabWindow(0, panel.rect.x(), panel.rect.y(), panel.rect.width(), panel.rect.height())
                    .toImage()
                    .convertToFormat(QImage::Format_RGB32);
            ink = inkPixels(shot, &background);
            return ink >= 20;
        },
        10000);
    qInstallMessageHandler(previous);

    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/tray-icon.png");
    // Four times the size, so that a person can see the pixels.
    shot.scaled(shot.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(path);
    std::printf("tray screenshot: %s\n", path.toUtf8().constData());

    EXPECT_GE(ink, 20) << "the tray shows an empty square; panel colour " << std::hex << background;
    EXPECT_GT(qGray(background), 128) << "the panel is light";
    EXPECT_EQ(KesStatusItem::panel(), KesStatusItem::Panel::Light);
    EXPECT_FALSE(g_warnings.join(QLatin1Char('\n')).contains(QStringLiteral("No Icon set")))
        << g_warnings.join(QLatin1Char('\n')).toStdString();

    item.reset();
    trayer.terminate();
    trayer.waitForFinished(5000);
    XVDefaults::setDefaultsForTesting(nullptr);
}

} // namespace
