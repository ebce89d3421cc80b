#include "XVKit/XVExtensions.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

// Qt's locales have long and short date formats only. The medium one is the long one without the weekday
// and with abbreviated month names: "dddd, MMMM d, yyyy" gives "MMM d, yyyy".
QString mediumDateFormat(const QLocale &locale)
{
    // A leading weekday takes the rest of its word with it ("dddd," or Thai "ddddที่").
    const QRegularExpression leadingWeekday(QStringLiteral("^d{3,4}(?!d)\\S*\\s*"));
    const QRegularExpression otherWeekday(QStringLiteral("[\\s,،]*(?<!d)d{3,4}(?!d)"));
    const QRegularExpression fullMonth(QStringLiteral("(?<!M)MMMM(?!M)"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(leadingWeekday);
    format.remove(otherWeekday);
    format.replace(fullMonth, QStringLiteral("MMM"));
    return format.trimmed();
}

} // namespace

QDateTime XVExtensions::startOfGMTDayWithOffset(const QDateTime &date, qint64 offsetDays)
{
    if (!date.isValid())
        return QDateTime();
    return QDateTime(date.toUTC().date().addDays(offsetDays), QTime(0, 0), Qt::UTC);
}

QString XVExtensions::isoDateString(const QDateTime &date)
{
    if (!date.isValid())
        return QString();
    return date.toUTC().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString XVExtensions::mediumDateString(const QDateTime &date)
{
    if (!date.isValid())
        return QString();
    const QLocale locale;
    return locale.toString(date.toLocalTime().date(), mediumDateFormat(locale));
}
