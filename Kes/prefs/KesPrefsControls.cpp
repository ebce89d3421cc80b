/*
 * Builds the settings' labels by layering: each factory starts from a simpler one and changes its
 * wrapping, size policy or font, and the caller gets a widget without a parent. The menu copy and
 * the time phrase stand apart from these. The phrase reads its time through one replaceable clock
 * shared by the whole program.
 */
#include "Kes/prefs/KesPrefsControls.h"

#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsColors.h"
#include "Kes/prefs/KesPrefsToneLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>

#include <algorithm>
#include <cmath>

namespace {

KesPrefsControls::Clock &clockSlot()
{
    // A static inside the function is made on first use, so the clock is ready however early a
    // caller asks for it.
    static KesPrefsControls::Clock clock;
    return clock;
}

QDateTime now()
{
    const KesPrefsControls::Clock &clock = clockSlot();
    return clock ? clock() : QDateTime::currentDateTimeUtc();
}

void copyInto(QMenu *copy, const QMenu *source)
{
    copy->setTitle(source->title());
    copy->setFont(KesPrefsControls::smallFont());
    for (QAction *action : source->actions()) {
        // An action that opens a submenu cannot be shared, as it would open the source's own menu
        // in the regular font. A new menu is made instead, a child of the copy and freed with it.
        // Its icon and enabled state are taken once, so later changes to the source's submenu
        // action do not reach it.
        if (QMenu *submenu = action->menu()) {
            auto *subcopy = new QMenu(copy);
            copyInto(subcopy, submenu);
            subcopy->setIcon(action->icon());
            subcopy->menuAction()->setEnabled(action->isEnabled());
            copy->addMenu(subcopy);
        } else {
            // Plain actions, separators among them, are added without a change of owner:
            // triggering one in the copy triggers the original, and whoever owned it still does.
            copy->addAction(action);
        }
    }
}

struct TimeUnit {
    qint64 seconds;
    const char *one;
    const char *other;
};

// Largest first. Months and years count fixed lengths, which is all a phrase of whole units needs.
constexpr TimeUnit kTimeUnits[] = {
    {365 * 86400, "%1 year ago", "%1 years ago"}, {30 * 86400, "%1 month ago", "%1 months ago"},
    {7 * 86400, "%1 week ago", "%1 weeks ago"},   {86400, "%1 day ago", "%1 days ago"},
    {3600, "%1 hour ago", "%1 hours ago"},        {60, "%1 minute ago", "%1 minutes ago"},
};

} // namespace

QLabel *KesPrefsControls::singleLineLabelWithText(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(false);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}

QLabel *KesPrefsControls::wrappingLabelWithText(const QString &text)
{
    QLabel *label = singleLineLabelWithText(text);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return label;
}

QLabel *KesPrefsControls::truncatingLabelWithText(const QString &text)
{
    QLabel *label = singleLineLabelWithText(text);
    // Ignored makes the layout disregard the text's width, where the Fixed policy set by
    // singleLineLabelWithText() would hold on to it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(0);
    return label;
}

QLabel *KesPrefsControls::smallLabelWithText(const QString &text)
{
    QLabel *label = singleLineLabelWithText(text);
    label->setFont(smallFont());
    return label;
}

QLabel *KesPrefsControls::smallWrappingLabelWithText(const QString &text)
{
    QLabel *label = wrappingLabelWithText(text);
    label->setFont(smallFont());
    return label;
}

QLabel *KesPrefsControls::secondaryWrappingLabelWithText(const QString &text)
{
    // A tone label works its colour out again when the window turns dark; a palette fixed here would
    // keep the light window's dark grey.
    auto *label = new KesPrefsToneLabel(text, KesPrefsToneLabel::Tone::Secondary);
    // The policy first: turning the wrap on is what marks the label's height as depending on its width.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    label->setWordWrap(true);
    return label;
}

QCheckBox *KesPrefsControls::checkBoxWithTitle(const QString &title)
{
    return new QCheckBox(title);
}

QFont KesPrefsControls::smallFont()
{
    QFont font = QApplication::font();
    // pixelSize() is -1 for a font set in points, so each kind is scaled in its own unit. 13
    // pixels become 11, and 10 points become about 8.46. At 3 pixels the rounded ratio would still
    // be 3, so the "minus one" bound gives 2, and the outer max stops at 1.
    if (font.pixelSize() > 0) {
        font.setPixelSize(
            std::max(1, std::min(font.pixelSize() - 1, int(std::lround(font.pixelSize() * 11.0 / 13)))));
    } else {
        const double points = font.pointSizeF();
        font.setPointSizeF(std::max(1.0, std::min(points - 1, points * 11.0 / 13)));
    }
    return font;
}

std::unique_ptr<QMenu> KesPrefsControls::smallContextMenuForMenu(const QMenu *menu)
{
    if (!menu)
        return nullptr;
    auto copy = std::make_unique<QMenu>();
    copyInto(copy.get(), menu);
    return copy;
}

QString KesPrefsControls::relativeTimeStringForDate(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return KesLocalizedStrings::text(QStringLiteral("Never"));
    // The result is negative for a future date, which the next test therefore also catches. 59,999
    // milliseconds are still "Just now"; 60,000 are one minute.
    const qint64 ago = date->msecsTo(now());
    if (ago < 60 * 1000)
        return KesLocalizedStrings::text(QStringLiteral("Just now"));
    const qint64 seconds = ago / 1000;
    for (const TimeUnit &unit : kTimeUnits) {
        // The first unit that fits wins and the division drops the rest: 13 days are "1 week ago",
        // and 364 days, just short of a year, are 12 months of 30 days.
        if (seconds >= unit.seconds) {
            return KesLocalizedStrings::countText(seconds / unit.seconds, QString::fromLatin1(unit.one),
                                                  QString::fromLatin1(unit.other));
        }
    }
    return KesLocalizedStrings::text(QStringLiteral("Just now"));
}

void KesPrefsControls::setClockForTesting(Clock clock)
{
    clockSlot() = std::move(clock);
}
