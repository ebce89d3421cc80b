/*
 * Sets up a real popup window whose surroundings are under the test's control. The window reports
 * to a recording delegate and asks the fixture for the screen area, while the buttons share one
 * delegate that holds the active button and counts presses. Tests make buttons through the
 * helpers, which remember each one so that it can be deleted after the window is gone. The base
 * fixture is set up first and torn down last, so its pinned settings and fakes are in place for
 * the window's whole life.
 */
#pragma once

// The popup window's tests: the popup look's pinned settings, a delegate that records what the window
// tells it, and buttons made and cleaned up per test (the window does not own them).

#include "PopupLookFixture.h"

#include "Kes/popup/KesPopupWindow.h"
#include "Kes/popup/KesPopupWindowButton.h"
#include "Kes/popup/XVPopupWindowButtonDelegate.h"
#include "Kes/popup/XVPopupWindowDelegate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <memory>
#include <vector>

namespace popuptest {

// Hovering, secondary actions and the event callback do nothing here, so moving the pointer never
// changes the active button through this delegate. It changes only when setActiveButton is called
// or a test writes the field.
class StillButtonDelegate : public XVPopupWindowButtonDelegate {
public:
    KesPopupWindowButton *active = nullptr;
    int presses = 0;
    void mouseEnteredButton(KesPopupWindowButton *) override {}
    void mouseMovedInButton(KesPopupWindowButton *) override {}
    void mouseExitedButton(KesPopupWindowButton *) override {}
    void popupButtonDidReceiveMouseDown(KesPopupWindowButton *) override { ++presses; }
    void popupButtonDidRequestSecondaryAction(KesPopupWindowButton *) override {}
    void popupButton(KesPopupWindowButton *, QMouseEvent *, bool) override {}
    KesPopupWindowButton *activeButton() const override { return active; }
    void setActiveButton(KesPopupWindowButton *button) override { active = button; }
};

// Counts calls and drops the events themselves, so a test can tell that something was reported and
// how often, but not with which key or position.
class RecordingWindowDelegate : public XVPopupWindowDelegate {
public:
    int keyDowns = 0;
    int keyUps = 0;
    int transparentClicks = 0;
    int menuScrolls = 0;
    int resignedKey = 0;
    void popupKeyDown(QKeyEvent *) override { ++keyDowns; }
    void popupKeyUp(QKeyEvent *) override { ++keyUps; }
    void popupMouseDownInTransparentArea(QMouseEvent *) override { ++transparentClicks; }
    void popupMenuDidScroll() override { ++menuScrolls; }
    void popupWindowDidResignKey() override { ++resignedKey; }
};

class PopupRowsTest : public PopupLookTest {
protected:
    std::shared_ptr<StillButtonDelegate> m_buttonDelegate = std::make_shared<StillButtonDelegate>();
    std::shared_ptr<RecordingWindowDelegate> m_windowDelegate = std::make_shared<RecordingWindowDelegate>();
    std::unique_ptr<KesPopupWindow> m_window;
    std::vector<QPointer<KesPopupWindowButton>> m_buttons;
    /// The available area every point's screen has (popup coordinates).
    QRectF m_visibleFrame = QRectF(0, 0, 2000, 1200);

    void SetUp() override
    {
        PopupLookTest::SetUp();
        m_window = std::make_unique<KesPopupWindow>();
        m_window->setPopupWindowDelegate(m_windowDelegate);
        // The field is read on each call, so a test can change m_visibleFrame after the window has
        // been made.
        m_window->setVisibleFrameProvider([this](QPointF) { return m_visibleFrame; });
    }

    void TearDown() override
    {
        // The window goes first, while the buttons and the frame its provider reads still exist.
        m_window.reset();
        // A button already destroyed elsewhere has left a null QPointer, and deleting null does
        // nothing.
        for (const QPointer<KesPopupWindowButton> &button : m_buttons)
            delete button.data();
        // Carries out pending deleteLater calls now, while the base's fakes are still installed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PopupLookTest::TearDown();
    }

    KesPopupWindowButton *button(const QString &title, qint64 role = KesPopupWindowButton::RoleOrdinary,
                                 const QString &segment = QString(), const QString &icon = QString())
    {
        auto *made = new KesPopupWindowButton;
        made->setPopupButtonDelegate(m_buttonDelegate);
        made->setTitle(title);
        made->setRole(role);
        made->setLayoutSegmentIdentifier(segment);
        made->setPresentationMode(KesPopupWindowButton::ModeText);
        if (!icon.isEmpty()) {
            made->setIcon(KesIcon::icon(icon));
            made->setPresentationMode(KesPopupWindowButton::ModeIconAndText);
        }
        // Only the paging button gets a page indicator, with a fixed text so that its size is
        // predictable.
        if (role == KesPopupWindowButton::RoleMore)
            made->setPageIndicatorTitle(QStringLiteral("1/2"));
        m_buttons.emplace_back(made);
        return made;
    }

    QList<KesPopupWindowButton *> buttons(const QStringList &titles, const QString &segment = QString())
    {
        QList<KesPopupWindowButton *> made;
        for (const QString &title : titles)
            made.append(button(title, KesPopupWindowButton::RoleOrdinary, segment));
        return made;
    }

    // The width the button's content asks for by itself, computed from its current icon, title and
    // mode. Tests can compare it with the width a layout gave the button.
    static double naturalWidth(const KesPopupWindowButton *b)
    {
        return KesPopupWindowButton::sizeForIcon(b->icon(), b->title(), b->presentationMode(),
                                                 b->showsSubmenuIndicator())
            .width();
    }
};

} // namespace popuptest
