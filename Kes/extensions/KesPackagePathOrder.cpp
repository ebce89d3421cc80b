#include "Kes/extensions/KesPackagePathOrder.h"

#include <QStringList>

int KesComparePackagePaths(const QString &a, const QString &b)
{
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    if (folded != 0) {
        return folded;
    }
    return QString::compare(a, b, Qt::CaseSensitive);
}

namespace {

bool hasForbiddenCharacters(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t unit = c.unicode();
        if (unit < 0x20 || unit == 0x7F) {
            return true;
        }
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate()) {
                return true;
            }
            ++i;
        } else if (c.isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

} // namespace

bool KesIsSafePackagePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(u'/') || hasForbiddenCharacters(path)) {
        return false;
    }
    const QStringList components = path.split(u'/');
    for (const QString &component : components) {
        if (component.isEmpty() || component == u"." || component == u"..") {
            return false;
        }
    }
    return true;
}

bool KesIsSafePackageFileName(const QString &name)
{
    return KesIsSafePackagePath(name) && !name.contains(u'/') && !name.contains(u'\\');
}
