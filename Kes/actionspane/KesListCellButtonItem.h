#pragma once

// What one trailing button of a list row shows and does: a plain button runs its block, a menu button
// opens the menu its provider makes each time. The rows paint their buttons, so these descriptors are
// all a button is.

#include "Kes/prefs/KesCompatMenuButton.h"

#include <QIcon>
#include <QString>

#include <functional>
#include <memory>

class KesListCellButtonItem;
using KesListCellButtonItemPtr = std::shared_ptr<const KesListCellButtonItem>;

class KesListCellButtonItem {
public:
    static KesListCellButtonItemPtr plainButtonWithImage(const QIcon &image, const QString &title,
                                                         const QString &toolTip,
                                                         std::function<void()> action);
    static KesListCellButtonItemPtr menuButtonWithImage(const QIcon &image, const QString &title,
                                                        const QString &toolTip, KesMenuProvider menuProvider);

    QIcon image;
    QString title;
    QString toolTip;
    /// The tool tip when empty.
    QString accessibilityLabel;
    bool enabled = true;
    std::function<void()> action;
    KesMenuProvider menuProvider;

    bool isMenu() const { return bool(menuProvider); }
    QString effectiveAccessibilityLabel() const
    {
        return accessibilityLabel.isEmpty() ? toolTip : accessibilityLabel;
    }
};
