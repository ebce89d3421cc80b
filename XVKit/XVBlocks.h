#pragma once

// Blocks as the actions of controls.

#include <QWidget>

#include <functional>

/// Makes the block the control's action: buttons on click, line edits on return, sliders and spin boxes
/// on a value change, combo boxes on activation. A later call replaces the earlier block. The control
/// keeps its own copy of the block, so the caller need not keep one alive.
/// Returns false (and changes nothing) for a widget that sends no action.
bool xv_setTargetBlock(QWidget *control, std::function<void()> block);
