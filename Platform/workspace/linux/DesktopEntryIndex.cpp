/*
 * Keeps an in-memory index of desktop entries and answers lookups by id, window class, executable
 * and category. A lookup takes the mutex and calls refreshLocked(), which rereads the entries only
 * when the locale or a folder's change time differs from the last reading. m_order and m_byId are
 * filled together, so an id from m_order can be passed to m_byId.at() without a check. The static
 * helpers that parse files, locales and Exec lines use no index state and need no lock.
 */
#include "Platform/workspace/linux/DesktopEntryIndex.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace platform {

namespace {
// A desktop file far larger than this is not a desktop entry; refusing it keeps a stray file from
// costing memory.
constexpr qint64 kMaxEntryBytes = 256 * 1024;

QString envOr(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    // A variable that is set but empty counts as unset.
    return value.isEmpty() ? fallback : value;
}

// Splits an Exec value into its arguments as the desktop-entry rules quote them.
QStringList execArguments(const QString &exec)
{
    QStringList args;
    QString current;
    bool inQuotes = false;
    // Remembers that a quote was opened, so that "" still yields an empty argument where plain
    // blanks yield none.
    bool hasToken = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            // Inside quotes a backslash makes the next character literal, so \" does not close the
            // quote. Outside quotes it is an ordinary character.
            if (c == u'\\' && i + 1 < exec.size()) {
                current += exec.at(++i);
            } else if (c == u'"') {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == u'"') {
            inQuotes = true;
            hasToken = true;
        } else if (c == u' ' || c == u'\t') {
            if (hasToken || !current.isEmpty())
                args.append(current);
            current.clear();
            hasToken = false;
        } else {
            current += c;
        }
    }
    // The last argument has no blank after it to end it. Text after an unclosed quote is kept here
    // as well.
    if (hasToken || !current.isEmpty())
        args.append(current);
    return args;
}
} // namespace

DesktopEntryIndex::DesktopEntryIndex(QStringList applicationDirs, int recheckIntervalMs)
    : m_fixedDirs(std::move(applicationDirs)), m_recheckIntervalMs(recheckIntervalMs)
{}

QStringList DesktopEntryIndex::standardApplicationDirs()
{
    QStringList dirs;
    // The user's folder goes first because refreshLocked() lets the earlier folder win when two
    // hold the same id.
    dirs.append(envOr("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share")) +
                QStringLiteral("/applications"));
    const QString dataDirs = envOr("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (const QString &dir : dataDirs.split(u':', Qt::SkipEmptyParts))
        dirs.append(dir + QStringLiteral("/applications"));
    return dirs;
}

QString DesktopEntryIndex::unescapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash that ends the value has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        default:
            out += c;
            out += next;
            break; // unknown escapes stay as written
        }
    }
    return out;
}

QString DesktopEntryIndex::executableNameOfExec(const QString &exec)
{
    QStringList args = execArguments(exec);
    // The file name is compared, so "/usr/bin/env" is recognised too. "env A=1 gedit %U" loses
    // "env" and "A=1" and gives "gedit"; a bare "env" gives an empty string.
    if (!args.isEmpty() && QFileInfo(args.first()).fileName() == QStringLiteral("env")) {
        args.removeFirst();
        while (!args.isEmpty() && (args.first().contains(u'=') || args.first().startsWith(u'-')))
            args.removeFirst();
    }
    return args.isEmpty() ? QString() : QFileInfo(args.first()).fileName();
}

QStringList DesktopEntryIndex::localeKeysFor(const QString &locale)
{
    // lang_COUNTRY.ENCODING@MODIFIER: the encoding never takes part in the match.
    QString rest = locale;
    QString modifier;
    // The modifier is cut off before the encoding, since truncating at the dot first would lose
    // it. "de_DE.UTF-8@euro" gives modifier "euro", then "de_DE", then language "de" and country
    // "DE". The keys are "de_DE@euro", "de_DE", "de@euro" and "de".
    if (const qsizetype at = rest.indexOf(u'@'); at >= 0) {
        modifier = rest.mid(at + 1);
        rest.truncate(at);
    }
    if (const qsizetype dot = rest.indexOf(u'.'); dot >= 0)
        rest.truncate(dot);
    QString lang = rest;
    QString country;
    if (const qsizetype underscore = rest.indexOf(u'_'); underscore >= 0) {
        lang = rest.left(underscore);
        country = rest.mid(underscore + 1);
    }
    // These locales mean untranslated text, and without keys parse() keeps the plain Name.
    // "C.UTF-8" ends here too, as its encoding is already gone.
    if (lang.isEmpty() || lang == QStringLiteral("C") || lang == QStringLiteral("POSIX"))
        return {};
    QStringList keys;
    if (!country.isEmpty() && !modifier.isEmpty())
        keys.append(lang + u'_' + country + u'@' + modifier);
    if (!country.isEmpty())
        keys.append(lang + u'_' + country);
    if (!modifier.isEmpty())
        keys.append(lang + u'@' + modifier);
    keys.append(lang);
    return keys;
}

QStringList DesktopEntryIndex::currentLocaleKeys()
{
    // The first variable that is not empty decides alone: LC_ALL=C gives no keys, whatever LANG
    // says.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return localeKeysFor(value);
    }
    return {};
}

std::optional<DesktopEntry> DesktopEntryIndex::parse(const QString &path, const QString &id,
                                                     const QStringList &localeKeys)
{
    QFile file(path);
    // The size is checked before anything is read into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxEntryBytes)
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');

    bool inMainGroup = false;
    QMap<QString, QString> values;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Other groups, such as those for desktop actions, have their own Name and Exec, which
            // must not be taken for the application's.
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        // Only the first "=" separates, so "Exec=env A=1 app" keeps its second one in the value.
        // Lines with no "=" or nothing before it are skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (!values.contains(key)) // the first of a repeated key counts
            values.insert(key, unescapeValue(line.mid(eq + 1).trimmed()));
    }

    // A file without a Type is rejected too, because the missing value is empty.
    if (values.value(QStringLiteral("Type")) != QStringLiteral("Application"))
        return std::nullopt;
    if (values.value(QStringLiteral("Hidden")) == QStringLiteral("true"))
        return std::nullopt; // a hidden entry means the application was removed

    DesktopEntry entry;
    entry.id = id;
    entry.path = path;
    entry.name = values.value(QStringLiteral("Name"));
    // The keys come best first, so the first translation that is not empty wins. Without one the
    // plain Name stays.
    for (const QString &locale : localeKeys) {
        const auto it = values.constFind(QStringLiteral("Name[") + locale + u']');
        if (it != values.constEnd() && !it->isEmpty()) {
            entry.name = *it;
            break;
        }
    }
    entry.iconName = values.value(QStringLiteral("Icon"));
    entry.startupWMClass = values.value(QStringLiteral("StartupWMClass"));
    entry.executableName = executableNameOfExec(values.value(QStringLiteral("Exec")));
    // Lists usually end in a semicolon, and skipping empty parts keeps "Utility;Qt;" at two
    // categories.
    entry.categories = values.value(QStringLiteral("Categories")).split(u';', Qt::SkipEmptyParts);
    entry.noDisplay = values.value(QStringLiteral("NoDisplay")) == QStringLiteral("true");
    return entry;
}

// The caller must hold m_mutex. Two checks keep this cheap: within the recheck interval it returns
// at once, and after that it compares a signature of the folders before it parses any file. A
// change can therefore go unseen for up to one interval.
void DesktopEntryIndex::refreshLocked()
{
    // Each window of a snapshot asks up to three times; the folders need not be walked for every one.
    const auto now = std::chrono::steady_clock::now();
    // m_checked forces the first walk, since a default m_lastCheck is the clock's epoch and says
    // nothing about an earlier check.
    if (m_checked && now - m_lastCheck < std::chrono::milliseconds(m_recheckIntervalMs))
        return;
    m_checked = true;
    m_lastCheck = now;

    const QStringList dirs = m_fixedDirs.isEmpty() ? standardApplicationDirs() : m_fixedDirs;
    // Names are localised while parsing, so these keys are part of the signature: a changed locale
    // must cause a new reading even when the folders are the same.
    const QStringList localeKeys = currentLocaleKeys();

    // The folders and their sub-folders with their change times: adding, removing or renaming an entry
    // changes its folder's time.
    QString signature = localeKeys.join(u',');
    for (const QString &dir : dirs) {
        const QFileInfo info(dir);
        signature += u'|' + dir + u':' + QString::number(info.lastModified().toMSecsSinceEpoch());
        QDirIterator sub(dir, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (sub.hasNext()) {
            sub.next();
            signature += u';' + sub.filePath() + u':' +
                         QString::number(sub.fileInfo().lastModified().toMSecsSinceEpoch());
        }
    }
    if (signature == m_signature)
        return;
    m_signature = signature;
    m_byId.clear();
    m_order.clear();

    QSet<QString> seen; // an id found in an earlier folder hides the same id in later ones
    for (const QString &dir : dirs) {
        const QDir base(dir);
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext())
            paths.append(it.next());
        // The iterator promises no order. Sorting makes m_order, and with it the entry that wins a
        // class or executable match, the same on every run.
        paths.sort();
        for (const QString &path : paths) {
            // Sub-folders become part of the id: "kde/foo.desktop" below the base folder gives
            // "kde-foo".
            QString id = base.relativeFilePath(path);
            // sizeof counts the terminating null, hence the minus one.
            id.chop(int(sizeof(".desktop") - 1));
            id.replace(u'/', u'-');
            if (seen.contains(id))
                continue;
            // The id is marked before parsing, so an entry that parse() rejects still hides its
            // namesakes. A user's file with Hidden=true thus removes the system-wide application
            // from the index.
            seen.insert(id);
            if (auto entry = parse(path, id, localeKeys)) {
                m_byId.emplace(id, *entry);
                m_order.push_back(id);
            }
        }
    }
}

std::optional<DesktopEntry> DesktopEntryIndex::entryForId(const QString &id)
{
    std::lock_guard lock(m_mutex);
    refreshLocked();
    const auto it = m_byId.find(id);
    if (it == m_byId.end())
        return std::nullopt;
    return it->second;
}

std::optional<DesktopEntry> DesktopEntryIndex::entryForWindowClass(const QString &wmClass,
                                                                   const QString &wmInstance)
{
    if (wmClass.isEmpty() && wmInstance.isEmpty())
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    refreshLocked();
    for (const QString &id : m_order) {
        const DesktopEntry &entry = m_byId.at(id);
        // Without this skip, an entry with no StartupWMClass would match any window whose class or
        // instance name is empty.
        if (entry.startupWMClass.isEmpty())
            continue;
        // Folder order counts for more than the kind of match: an earlier entry that fits the
        // instance beats a later one that fits the class.
        if (entry.startupWMClass == wmClass || entry.startupWMClass == wmInstance)
            return entry;
    }
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntryIndex::entryForExecutable(const QString &executableName)
{
    // Entries without a usable Exec have an empty executableName, and an empty argument would
    // match the first of them.
    if (executableName.isEmpty())
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    refreshLocked();
    for (const QString &id : m_order) {
        const DesktopEntry &entry = m_byId.at(id);
        if (entry.executableName == executableName)
            return entry;
    }
    return std::nullopt;
}

QStringList DesktopEntryIndex::idsInCategory(const QString &category)
{
    QStringList ids;
    if (category.isEmpty())
        return ids;
    std::lock_guard lock(m_mutex);
    refreshLocked();
    for (const QString &id : m_order) {
        if (m_byId.at(id).categories.contains(category))
            ids.append(id);
    }
    return ids;
}

// Entries with noDisplay set are included, so a caller that lists applications for the user has to
// check the flag.
QList<DesktopEntry> DesktopEntryIndex::allEntries()
{
    QList<DesktopEntry> entries;
    std::lock_guard lock(m_mutex);
    refreshLocked();
    for (const QString &id : m_order)
        entries.append(m_byId.at(id));
    return entries;
}

} // namespace platform
