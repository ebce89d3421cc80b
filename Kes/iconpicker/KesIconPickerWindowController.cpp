#include "Kes/iconpicker/KesIconPickerWindowController.h"

#include "Kes/iconpicker/KesIconPickerViewController.h"
#include "Kes/prefs/KesLocalizedStrings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

KesIconPickerWindowController::KesIconPickerWindowController()
    : m_window(std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint |
                                                      Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                                      Qt::WindowMinimizeButtonHint))
{
    m_window->setObjectName(FrameAutosaveName);
    m_window->setWindowTitle(KesLocalizedStrings::text(QStringLiteral("Kestrix  Icon Picker")));
    QWidget *window = m_window.get();
    // Escape in the picker's text closes (hides) the window; the picker lives on inside it.
    m_picker = new KesIconPickerViewController([window] { window->close(); });
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_picker);
    // Not resizable: the window takes the picker's size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

KesIconPickerWindowController::~KesIconPickerWindowController() = default;

void KesIconPickerWindowController::showWindow()
{
    if (!m_window->isVisible()) {
        m_window->adjustSize();
        QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        // The client area is centred, so the window lands in the same place whether or not the window
        // manager has told us its frame yet.
        if (screen)
            m_window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, m_window->size(),
                                                      screen->availableGeometry()));
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
