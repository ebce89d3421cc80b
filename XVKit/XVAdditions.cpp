#include "XVKit/XVAdditions.h"

#include "XVKit/XVDispatch.h"
#include "Platform/compositor/Compositor.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr double kMinimumShownAlpha = 0.001;
constexpr double kBounceDelaySeconds = 0.05;
constexpr int kBounceUpMs = 80;
// The return movement keeps the default length of an animation, as nothing sets one for it.
constexpr int kBounceDownMs = 250;
constexpr float kBounceHeightFraction = 0.04f;
constexpr int kFlashSteps = 8;
constexpr double kFlashStepSeconds = 0.2;
constexpr int kMaxAnimationMs = 24 * 60 * 60 * 1000;

// The running fade of a window, so that a new one can end it: two animations of one property would fight.
const char *const kFadeProperty = "_xv_alphaFade";
// The movements of a bounce. A second bounce that started mid-air would take that height as its resting
// place and leave the window there.
const QString kBounceAnimationName = QStringLiteral("_xv_bounce");

int animationMs(double seconds)
{
    if (!(seconds > 0))
        return 0;
    return static_cast<int>(std::lround(std::min(seconds * 1000.0, static_cast<double>(kMaxAnimationMs))));
}

void finishFade(const QPointer<QWidget> &window, bool windowGone, const std::function<void()> &completion)
{
    if (!windowGone && window && XVAdditions::alphaValue(window) == 0.0) {
        // Without a compositor the opacity does nothing: a window "faded out" would still be seen.
        if (!platform::Compositor::shared()->isRunning())
            window->hide();
        else
            XVDispatchMainAfter(
                [window] {
                    // Faded in again meanwhile: it stays.
                    if (window && XVAdditions::alphaValue(window) == 0.0)
                        window->hide();
                },
                XVAdditions::kOrderOutDelaySeconds);
    }
    if (completion)
        completion();
}

void endRunningFade(QWidget *window)
{
    // Ending a fade calls its completion, which may start another fade of the same window.
    while (true) {
        const auto running = window->property(kFadeProperty).value<QPointer<QVariantAnimation>>();
        if (!running || running->state() == QAbstractAnimation::Stopped)
            return;
        running->stop();
    }
}

bool hasVisibleSheet(const QWidget *window)
{
    const auto children = window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    return std::any_of(children.begin(), children.end(), [](const QWidget *child) {
        return child->isWindow() && child->isVisible() && child->windowModality() == Qt::WindowModal;
    });
}

bool isBouncing(const QWidget *window)
{
    const auto animations =
        window->findChildren<QPropertyAnimation *>(kBounceAnimationName, Qt::FindDirectChildrenOnly);
    return std::any_of(animations.begin(), animations.end(), [](const QPropertyAnimation *animation) {
        return animation->state() == QAbstractAnimation::Running;
    });
}

void animatePosition(QWidget *window, const QPoint &to, int durationMs, std::function<void()> finished)
{
    // Parented to the window: destroying the window ends the movement without calling finished.
    auto *animation = new QPropertyAnimation(window, "pos", window);
    animation->setObjectName(kBounceAnimationName);
    animation->setDuration(durationMs);
    animation->setEndValue(to);
    if (finished)
        QObject::connect(animation, &QAbstractAnimation::finished, window, std::move(finished));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

namespace XVAdditions {

double alphaValue(const QWidget *window)
{
    if (!window)
        return 0.0;
    if (const QWindow *handle = window->windowHandle())
        return handle->opacity();
    return window->windowOpacity();
}

void setAlphaValue(QWidget *window, double alpha)
{
    if (!window || std::isnan(alpha))
        return;
    window->setWindowOpacity(std::clamp(alpha, 0.0, 1.0));
}

void animateAlphaTo(QWidget *window, double alpha, double durationSeconds, std::function<void()> completion)
{
    if (!window)
        return;
    endRunningFade(window);
    const double current = alphaValue(window);
    const double target = std::isnan(alpha) ? current : std::clamp(alpha, 0.0, 1.0);
    const QPointer<QWidget> weakWindow(window);

    if (target > 0) {
        window->show();
        window->raise();
        // A hidden window starts from just above 0 rather than flashing at its old alpha.
        setAlphaValue(window, std::max(kMinimumShownAlpha, alphaValue(window)));
    }
    if (current == target) {
        finishFade(weakWindow, false, completion);
        return;
    }

    // Not a child of the window and not tied to it as a property target: it must outlive a window
    // destroyed mid-fade to call the completion.
    auto *animation = new QVariantAnimation;
    animation->setStartValue(alphaValue(window));
    animation->setEndValue(target);
    animation->setDuration(animationMs(durationSeconds));
    // QPointer guards are cleared only after the widget emitted destroyed(); the flag is set at once.
    const auto windowGone = std::make_shared<bool>(false);
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation,
                     [weakWindow, windowGone](const QVariant &value) {
                         if (!*windowGone && weakWindow)
                             setAlphaValue(weakWindow, value.toDouble());
                     });
    QObject::connect(window, &QObject::destroyed, animation, [windowGone, animation] {
        *windowGone = true;
        animation->stop();
    });
    QObject::connect(
        animation, &QAbstractAnimation::stateChanged, animation,
        [weakWindow, windowGone, completion = std::move(completion)](QAbstractAnimation::State state) {
            if (state == QAbstractAnimation::Stopped)
                finishFade(weakWindow, *windowGone, completion);
        });
    window->setProperty(kFadeProperty, QVariant::fromValue(QPointer<QVariantAnimation>(animation)));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void bounce(QWidget *window)
{
    const QPointer<QWidget> weakWindow(window);
    XVDispatchMainAfter(
        [weakWindow] {
            if (!weakWindow || hasVisibleSheet(weakWindow) || isBouncing(weakWindow))
                return;
            const QPoint origin = weakWindow->pos();
            const float dy = static_cast<float>(weakWindow->frameGeometry().height()) * kBounceHeightFraction;
            // Up on the screen is towards smaller y here.
            const QPoint raised = origin - QPoint(0, static_cast<int>(std::lround(dy)));
            animatePosition(weakWindow, raised, kBounceUpMs, [weakWindow, origin] {
                if (weakWindow)
                    animatePosition(weakWindow, origin, kBounceDownMs, nullptr);
            });
        },
        kBounceDelaySeconds);
}

void flash(QWidget *view)
{
    const QPointer<QWidget> weakView(view);
    for (int step = 0; step < kFlashSteps; ++step) {
        const bool visible = step % 2 == 1;
        XVDispatchMainAfter(
            [weakView, visible] {
                if (weakView)
                    weakView->setVisible(visible);
            },
            step * kFlashStepSeconds);
    }
}

} // namespace XVAdditions
