#pragma once

// Small animations on windows and views: fading a window's alpha, a short upward bounce, and a view that
// blinks. Main thread only; the delayed steps run on the main queue and hold their widget weakly, doing
// nothing for one that is gone.
//
// A window's alpha is its window opacity. QWidget::windowOpacity() keeps it in 1/255 steps, rounded down
// (0.001 reads as 0), so these functions read the exact value from the window handle (alphaValue).

#include <QWidget>

#include <functional>

namespace XVAdditions {

/// Seconds a window faded to alpha 0 stays ordered in before it is hidden, unless faded in again.
constexpr double kOrderOutDelaySeconds = 2.0;

/// The window's alpha, 0 to 1, as exactly as it was set.
double alphaValue(const QWidget *window);
/// Sets the window's alpha (clamped to 0...1).
void setAlphaValue(QWidget *window, double alpha);

/// Fades the top-level window to the alpha over the duration, then calls the completion on the main
/// thread, also when the window was destroyed meanwhile. A target above 0 shows and raises the window
/// first, from an alpha of at least 0.001 (showing activates it only when the window's own attributes
/// allow). Already at the target: the completion is called before this returns. A window left at
/// alpha 0 is hidden kOrderOutDelaySeconds later if its alpha is still 0 then; where no compositor runs
/// (the opacity shows nothing) it is hidden at once at the end of the fade. A new fade of the same
/// window ends the running one, whose completion is called with the alpha reached so far. A target that
/// is not a number leaves the alpha as it is.
void animateAlphaTo(QWidget *window, double alpha, double durationSeconds,
                    std::function<void()> completion = nullptr);

/// 0.05 s later, moves the window up by 4% of its height over 0.08 s and back. Does nothing while the
/// window has a visible window-modal child window (a sheet), or while it is still bouncing.
void bounce(QWidget *window);

/// Hides and shows the view four times, 0.2 s apart; it ends visible 1.4 s after the call.
void flash(QWidget *view);

} // namespace XVAdditions
