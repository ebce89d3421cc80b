/*
 * Turns the facts about a window and its process into an application identifier and a display
 * name. The sources are tried in a fixed order, and the first that yields a non-empty identifier
 * ends the search. A desktop entry found on the way also supplies the name.
 */
#include "Platform/workspace/linux/ApplicationIdentity.h"

#include "Platform/workspace/linux/DesktopEntryIndex.h"

#include <QFileInfo>

namespace platform {

namespace {
constexpr qsizetype kMaxIdentifierLength = 255;

bool isIdentifierChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
           c == u'_' || c == u'-';
}

QString withoutDesktopSuffix(QString id)
{
    if (id.endsWith(QStringLiteral(".desktop")))
        id.chop(8);
    return id;
}
} // namespace

QString sanitizedApplicationIdentifier(const QString &raw)
{
    // Trimming comes first so that surrounding blanks do not turn into underscores. For example, "
    // .my app/x" becomes "_my_app_x".
    QString id = raw.trimmed().left(kMaxIdentifierLength);
    for (qsizetype i = 0; i < id.size(); ++i) {
        if (!isIdentifierChar(id.at(i)) || (i == 0 && (id.at(i) == u'.' || id.at(i) == u'-')))
            id[i] = u'_';
    }
    return id;
}

RunningApplication resolveApplication(const WindowFacts &facts, DesktopEntryIndex &entries)
{
    RunningApplication app;
    app.pid = facts.pid;
    app.executablePath = facts.executablePath;

    std::optional<DesktopEntry> entry;
    QString id;
    // An id the window states itself is kept even when no entry has it. The class and executable
    // lookups are then skipped, and the name comes from the window class or the process.
    for (const QString &raw : {facts.gtkApplicationId, withoutDesktopSuffix(facts.kdeDesktopFile)}) {
        const QString candidate = sanitizedApplicationIdentifier(raw);
        if (!candidate.isEmpty()) {
            id = candidate;
            entry = entries.entryForId(id);
            break;
        }
    }
    if (id.isEmpty()) {
        entry = entries.entryForWindowClass(facts.wmClass, facts.wmInstance);
        if (!entry && !facts.executablePath.isEmpty())
            entry = entries.entryForExecutable(QFileInfo(facts.executablePath).fileName());
        if (entry)
            id = entry->id;
    }
    // Reached without an id only when no desktop entry matched either.
    if (id.isEmpty())
        id = sanitizedApplicationIdentifier(facts.wmClass.toLower());
    if (id.isEmpty())
        id = sanitizedApplicationIdentifier(facts.processName);
    app.bundleIdentifier = id;

    if (entry && !entry->name.isEmpty())
        app.localizedName = entry->name;
    else if (!facts.wmClass.isEmpty())
        app.localizedName = facts.wmClass;
    else
        app.localizedName = facts.processName;
    return app;
}

} // namespace platform
