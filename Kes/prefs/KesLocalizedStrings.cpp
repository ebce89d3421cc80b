/*
 * Looks texts up before a count is filled in, so keys keep "%1".
 */
#include "Kes/prefs/KesLocalizedStrings.h"

QString KesLocalizedStrings::text(const QString &english)
{
    return english;
}

QString KesLocalizedStrings::countText(qint64 count, const QString &one, const QString &other)
{
    return text(count == 1 ? one : other).arg(count);
}
