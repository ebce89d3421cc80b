#pragma once

// Factories of the settings' labels and checkboxes, the small copy of a context menu, and the relative
// time phrase ("Just now", "5 minutes ago").

#include <QDateTime>
#include <QFont>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QMenu;

class KesPrefsControls {
public:
    KesPrefsControls() = delete;

    using Clock = std::function<QDateTime()>;

    /// One line, truncated at the end, never squeezed by its row.
    static QLabel *singleLineLabelWithText(const QString &text);
    /// Any number of lines, word wrapped; its row may narrow it.
    static QLabel *wrappingLabelWithText(const QString &text);
    /// One line that gives way first when its row is short of room.
    static QLabel *truncatingLabelWithText(const QString &text);
    static QLabel *smallLabelWithText(const QString &text);
    static QLabel *smallWrappingLabelWithText(const QString &text);
    /// Small, wrapping, in the secondary label colour: descriptions under rows.
    static QLabel *secondaryWrappingLabelWithText(const QString &text);
    static QCheckBox *checkBoxWithTitle(const QString &title);

    /// The application font at the small size (11/13 of the regular one, at least 1 pixel smaller).
    static QFont smallFont();
    /// A copy of the menu in the small font, its submenus copied likewise to any depth; the copy shares
    /// the menu's actions and leaves the menu itself as it was. Null for null.
    static std::unique_ptr<QMenu> smallContextMenuForMenu(const QMenu *menu);

    /// "Never" without a date, "Just now" for a date less than 60 seconds ago or in the future, else
    /// the count of the largest whole unit ("1 minute ago", "3 hours ago", "2 weeks ago").
    static QString relativeTimeStringForDate(const std::optional<QDateTime> &date);
    /// Replaces the clock the phrase counts from (an empty clock restores the real one).
    static void setClockForTesting(Clock clock);
};
