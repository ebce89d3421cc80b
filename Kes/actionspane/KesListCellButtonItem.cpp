/*
 * Builds the immutable descriptors of row buttons, filling the fields while the object is still
 * mutable and handing it out as a pointer to const.
 */
#include "Kes/actionspane/KesListCellButtonItem.h"

// The accessibility label stays empty, so effectiveAccessibilityLabel gives the tool tip.
KesListCellButtonItemPtr KesListCellButtonItem::plainButtonWithImage(const QIcon &image, const QString &title,
                                                                     const QString &toolTip,
                                                                     std::function<void()> action)
{
    auto item = std::make_shared<KesListCellButtonItem>();
    item->image = image;
    item->title = title;
    item->toolTip = toolTip;
    item->action = std::move(action);
    return item;
}

// isMenu looks only at the provider, so an empty one makes this count as a plain button.
KesListCellButtonItemPtr KesListCellButtonItem::menuButtonWithImage(const QIcon &image, const QString &title,
                                                                    const QString &toolTip,
                                                                    KesMenuProvider menuProvider)
{
    auto item = std::make_shared<KesListCellButtonItem>();
    item->image = image;
    item->title = title;
    item->toolTip = toolTip;
    item->menuProvider = std::move(menuProvider);
    return item;
}
