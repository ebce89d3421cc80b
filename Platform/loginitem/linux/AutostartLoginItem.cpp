#include "Platform/loginitem/linux/AutostartLoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace platform {

namespace {
const QString kErrorDomain = QStringLiteral("com.harrowind.kestrix.loginitem");

KesErrorPtr makeError(qint64 code, const QString &description)
{
    return KesError::make(kErrorDomain, code, {{KesLocalizedDescriptionKey, description}});
}

void setError(KesErrorPtr *error, KesErrorPtr value)
{
    if (error)
        *error = std::move(value);
}
} // namespace

AutostartLoginItem::AutostartLoginItem(QString identifier, QString name, QString executablePath)
    : m_identifier(std::move(identifier)), m_name(std::move(name)),
      m_executablePath(std::move(executablePath))
{}

QString AutostartLoginItem::entryPath() const
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/") + m_identifier + QStringLiteral(".desktop");
}

QString AutostartLoginItem::escapeValue(const QString &value)
{
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

QString AutostartLoginItem::execArgument(const QString &argument)
{
    // '%' starts a field code anywhere in Exec, so it is doubled whether quoted or not.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString arg = argument;
    arg.replace(u'%', QStringLiteral("%%"));
    const bool needsQuotes =
        arg.isEmpty() || std::any_of(arg.begin(), arg.end(), [](QChar c) { return reserved.contains(c); });
    if (needsQuotes) {
        QString quoted = QStringLiteral("\"");
        for (const QChar c : arg) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        quoted += u'"';
        arg = quoted;
    }
    return escapeValue(arg);
}

bool AutostartLoginItem::isEnabled()
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // An entry the user (or the desktop's settings) switched off stays on disk with one of these keys.
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine(64 * 1024)).trimmed();
        if (line.startsWith(u'[')) {
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const QString key = line.section(u'=', 0, 0).trimmed();
        const QString value = line.section(u'=', 1).trimmed();
        if ((key == QStringLiteral("Hidden") && value == QStringLiteral("true")) ||
            (key == QStringLiteral("X-GNOME-Autostart-enabled") && value == QStringLiteral("false")))
            return false;
    }
    return true;
}

bool AutostartLoginItem::registerItem(KesErrorPtr *error)
{
    if (m_executablePath.isEmpty() || !QFileInfo(m_executablePath).isAbsolute()) {
        setError(error, makeError(1, QStringLiteral("The program's executable is not known.")));
        return false;
    }
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).path())) {
        setError(error,
                 makeError(2, QStringLiteral("Could not create the folder %1.").arg(QFileInfo(path).path())));
        return false;
    }
    QString contents;
    contents += QStringLiteral("[Desktop Entry]\n");
    contents += QStringLiteral("Type=Application\n");
    contents += QStringLiteral("Name=") + escapeValue(m_name) + u'\n';
    contents += QStringLiteral("Exec=") + execArgument(m_executablePath) + u'\n';
    contents += QStringLiteral("Terminal=false\n");
    contents += QStringLiteral("X-GNOME-Autostart-enabled=true\n");

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents.toUtf8()) < 0 || !file.commit()) {
        setError(error, makeError(3, QStringLiteral("Could not write %1: %2").arg(path, file.errorString())));
        return false;
    }
    return true;
}

bool AutostartLoginItem::unregisterItem(KesErrorPtr *error)
{
    QFile file(entryPath());
    if (!file.exists() || file.remove())
        return true;
    setError(
        error,
        makeError(4, QStringLiteral("Could not remove %1: %2").arg(file.fileName(), file.errorString())));
    return false;
}

} // namespace platform
