/*
 * Wraps the popup's spinner window for the shell: calls are forwarded to it, image names become
 * images on the way, and its clicks come back through the delegate method to a stored handler.
 */
#include "Kes/shell/KesProgramSpinnerWindow.h"

#include "Kes/popup/KesBundleIcon.h"

KesProgramSpinnerWindow::KesProgramSpinnerWindow() : m_window(std::make_unique<KesSpinnerWindow>()) {}

KesProgramSpinnerWindow::~KesProgramSpinnerWindow() = default;

std::shared_ptr<KesProgramSpinnerWindow> KesProgramSpinnerWindow::create()
{
    std::shared_ptr<KesProgramSpinnerWindow> made(new KesProgramSpinnerWindow);
    // The delegate is passed as a shared_ptr to this object, which does not exist yet inside the
    // constructor; hence the private constructor and this factory.
    made->m_window->setSpinnerDelegate(made);
    return made;
}

QImage KesProgramSpinnerWindow::imageNamed(const QString &name)
{
    return name.isEmpty() ? QImage() : KesBundleIcon::applicationImageNamed(name);
}

void KesProgramSpinnerWindow::setGeometry(const QPointF &center, double height)
{
    m_window->setCenter(center);
    m_window->setHeight(height);
}

void KesProgramSpinnerWindow::showSpinning()
{
    m_window->showSpinning();
}

void KesProgramSpinnerWindow::showIcon(const QString &imageName, const QString &text)
{
    m_window->showIcon(imageNamed(imageName), text);
}

void KesProgramSpinnerWindow::fadeOutAfter(double seconds)
{
    m_window->fadeOutAfter(seconds);
}

void KesProgramSpinnerWindow::hideNow()
{
    m_window->hideNow();
}

void KesProgramSpinnerWindow::sayNo()
{
    m_window->sayNo();
}

void KesProgramSpinnerWindow::setClickHandler(std::function<void()> handler)
{
    m_clickHandler = std::move(handler);
}

void KesProgramSpinnerWindow::spinnerWindowWasClicked(KesSpinnerWindow *)
{
    // Clicks before a handler is set, or after an empty one is set, do nothing.
    if (m_clickHandler)
        m_clickHandler();
}
