#pragma once

// The program's feedback window behind the shell's interface: the popup's KesSpinnerWindow, with the
// named images taken from the bundle ("tick" and "cross" are the resources svg/tick.svg and
// svg/cross.svg) and its clicks handed to the handler the application delegate sets. Made once on the main
// thread for the life of the program; main thread only, except fadeOutAfter.

#include "Kes/popup/KesSpinnerWindow.h"
#include "Kes/popup/KesSpinnerWindowDelegate.h"
#include "Kes/shell/KesSpinnerWindowing.h"

#include <QImage>

#include <functional>
#include <memory>

class KesProgramSpinnerWindow : public KesSpinnerWindowing, public KesSpinnerWindowDelegate {
public:
    /// The window with this object as its delegate.
    static std::shared_ptr<KesProgramSpinnerWindow> create();
    ~KesProgramSpinnerWindow() override;

    KesSpinnerWindow *window() const { return m_window.get(); }
    /// The bundle image of the name; null for an empty or unknown name.
    static QImage imageNamed(const QString &name);

    void setGeometry(const QPointF &center, double height) override;
    void showSpinning() override;
    void showIcon(const QString &imageName, const QString &text) override;
    void fadeOutAfter(double seconds) override;
    void hideNow() override;
    void sayNo() override;
    void setClickHandler(std::function<void()> handler) override;
    bool containsPointer() const override { return m_window->containsPointer(); }

    void spinnerWindowWasClicked(KesSpinnerWindow *window) override;

private:
    KesProgramSpinnerWindow();

    std::unique_ptr<KesSpinnerWindow> m_window;
    std::function<void()> m_clickHandler;
};
