/*
 * Turns an error's "stack" text into short "file:line:column" entries, one line at a time.
 */
#include "Kes/runtime/KesJSStackTrace.h"

std::optional<QStringList> KesJSStackTrace::frames(const platform::JSValue &error)
{
    const platform::JSValue stack = error.property(QStringLiteral("stack"));
    if (!stack.isString())
        return std::nullopt;
    QStringList frames;
    for (const QString &line : stack.toString().split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("[native code]")))
            continue;
        QString rest = line;
        rest.remove(QStringLiteral("file:///"));
        const QStringList parts = rest.split(QLatin1Char(':'));
        // Exactly three parts mean file, line and column.
        if (parts.size() != 3) {
            if (!rest.isEmpty())
                frames.append(rest);
            continue;
        }
        const QString file = parts[0].section(QLatin1Char('/'), -1);
        frames.append(QStringLiteral("%1:%2:%3")
                          .arg(file)
                          .arg(parts[1].toInt() - kModuleWrapperLines)
                          .arg(parts[2].toInt()));
    }
    return frames;
}
