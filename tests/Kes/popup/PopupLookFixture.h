#pragma once

// The popup look's tests share one setting: settings in memory with the registered defaults, a pinned
// font (DejaVu Sans, installed by the scripts) so that measurements do not move, a pinned light palette
// and accent, a desktop that states no colour scheme and a compositor that runs. Each test changes what
// it needs and calls KesPopupConfig::update(); everything is put back afterwards.

#include "Kes/popup/KesPopupConfig.h"
#include "Kes/shell/core/KesTweaks.h"
#include "Platform/appearance/ColorScheme.h"
#include "Platform/appearance/fake/FakeColorScheme.h"
#include "Platform/compositor/Compositor.h"
#include "Platform/compositor/fake/FakeCompositor.h"
#include "Platform/windowshape/fake/FakeWindowShape.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "XVKit/XVDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

#include <memory>

namespace popuptest {

/// The accent the screenshots are taken with.
inline QColor testAccent()
{
    return QColor(0x35, 0x84, 0xe4);
}

inline QPalette testPalette(bool dark)
{
    QPalette palette;
    const QColor window = dark ? QColor(0x30, 0x30, 0x30) : QColor(0xf0, 0xf0, 0xf0);
    const QColor text = dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x20, 0x20, 0x20);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, dark ? QColor(0x20, 0x20, 0x20) : Qt::white);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Highlight, testAccent());
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    return palette;
}

class PopupLookTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::UserDefaults> m_defaults =
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());
    std::shared_ptr<platform::FakeColorScheme> m_scheme = std::make_shared<platform::FakeColorScheme>();
    std::shared_ptr<platform::FakeCompositor> m_compositor = std::make_shared<platform::FakeCompositor>(true);
    std::shared_ptr<platform::FakeWindowShape> m_shape = std::make_shared<platform::FakeWindowShape>();
    QFont m_savedFont;
    QPalette m_savedPalette;

    void SetUp() override
    {
        XVDefaults::setDefaultsForTesting(m_defaults);
        QVariantMap registered = KesTweaks::defaultsDictionary();
        registered.insert(KesPopupConfig::initialDefaults());
        m_defaults->registerDefaults(registered);
        platform::ColorScheme::setShared(m_scheme);
        platform::Compositor::setShared(m_compositor);
        platform::WindowShape::setShared(m_shape);
        m_savedFont = QGuiApplication::font();
        m_savedPalette = QGuiApplication::palette();
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setStyleHint(QFont::SansSerif);
        QGuiApplication::setFont(font);
        QGuiApplication::setPalette(testPalette(false));
        KesPopupConfig::update();
    }

    void TearDown() override
    {
        QGuiApplication::setFont(m_savedFont);
        QGuiApplication::setPalette(m_savedPalette);
        platform::WindowShape::setShared(nullptr);
        platform::Compositor::setShared(nullptr);
        platform::ColorScheme::setShared(nullptr);
        XVDefaults::setDefaultsForTesting(nullptr);
    }

    void set(const QString &key, const QVariant &value)
    {
        m_defaults->setObject(value, key);
        KesPopupConfig::update();
    }
};

/// Where the screenshots are written: artefacts/ beside the test binary, in the build tree, so a test run
/// leaves the checkout as it was.
inline QString artefactPath(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

} // namespace popuptest
