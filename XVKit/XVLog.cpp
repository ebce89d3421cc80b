#include "XVKit/XVLog.h"

#include "Platform/syslog/SystemLog.h"

namespace xvkit::detail {

namespace {

// The last path component up to its first full stop: "/src/XVKit/XVLog.cpp" gives "XVLog".
QString sourceName(const char *sourcePath)
{
    if (!sourcePath)
        return QString();
    QString path = QString::fromUtf8(sourcePath);
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.size() > 1 ? path.lastIndexOf(u'/') : -1;
    const QString component = path.mid(slash + 1);
    const qsizetype dot = component.indexOf(u'.');
    return dot < 0 ? component : component.left(dot);
}

} // namespace

void writeLogLine(const QString &label, const char *sourcePath, const QString &message)
{
    const QString line =
        platform::format(QStringLiteral("[%@] %@: %@"), label, sourceName(sourcePath), message);
    // Passed on as it stands: a '%' in the message is never read as a specifier a second time.
    platform::systemLogWrite(line);
}

} // namespace xvkit::detail
