#include "XVKit/XVPasteboardItemArchive.h"

#include "Platform/uti/UniformTypeTable.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVStringUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace {

// Characters a type keeps as they are in a file name; everything else is percent-escaped.
const QByteArray kTypeNameSafe = QByteArrayLiteral("-._+=@,~");

bool isPlainExtension(const QString &extension)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]+$"));
    return plain.match(extension).hasMatch();
}

QString describe(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

} // namespace

QString XVPasteboardItemArchive::extensionForType(const QString &type, const QString &dummy)
{
    if (XVTypeConformsToPlainText(type))
        return QStringLiteral("txt");
    QString preferred;
    if (const auto row = platform::UniformTypeTable::type(type); row && !row->filenameExtensions.isEmpty())
        preferred = row->filenameExtensions.first();
    else if (platform::UniformTypeTable::looksLikeMimeType(type))
        preferred = QMimeDatabase().mimeTypeForName(type).preferredSuffix();
    // No dot (the type ends at the last one) and nothing else a file name must not hold.
    return !preferred.isEmpty() && isPlainExtension(preferred) ? preferred : dummy;
}

QString XVPasteboardItemArchive::fileNameForType(const QString &type, qsizetype index,
                                                 const QString &extension)
{
    const QString escaped = QString::fromLatin1(type.toUtf8().toPercentEncoding(kTypeNameSafe));
    return QStringLiteral("%1-%2.%3").arg(index).arg(escaped, extension);
}

XVPasteboardItemArchivePtr XVPasteboardItemArchive::initWithItem(const platform::PasteboardItem &item,
                                                                 const QUrl &folder)
{
    const QFileInfo info(folder.toLocalFile());
    if (!folder.isLocalFile() || !info.isDir() || !info.isWritable()) {
        XVLogError(QStringLiteral("Folder not writable: %@"), describe(folder));
        return nullptr;
    }
    const QDir dir(info.absoluteFilePath());
    if (!dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty()) {
        XVLogError(QStringLiteral("Folder not empty: %@ : %@"), describe(folder), nullptr);
        return nullptr;
    }
    if (!saveItem(item, folder)) {
        XVLogError(QStringLiteral("Failed to create archive at %@"), describe(folder));
        return nullptr;
    }
    return XVPasteboardItemArchivePtr(new XVPasteboardItemArchive(folder));
}

XVPasteboardItemArchivePtr XVPasteboardItemArchive::initWithItemInFolder(const QUrl &folder)
{
    const QFileInfo info(folder.toLocalFile());
    if (!folder.isLocalFile() || !info.isDir() || !info.isReadable()) {
        XVLogError(QStringLiteral("Folder not readable: %@"), describe(folder));
        return nullptr;
    }
    return XVPasteboardItemArchivePtr(new XVPasteboardItemArchive(folder));
}

bool XVPasteboardItemArchive::saveItem(const platform::PasteboardItem &item, const QUrl &folder)
{
    const QDir dir(folder.toLocalFile());
    const QStringList types = item.types();
    for (qsizetype index = 0; index < types.size(); ++index) {
        const std::optional<QByteArray> data = item.data(types[index]);
        if (!data)
            continue;
        const QString path = dir.filePath(
            fileNameForType(types[index], index, extensionForType(types[index], QStringLiteral("txt"))));
        QSaveFile file(path);
        const bool ok = file.open(QIODevice::WriteOnly) && file.write(*data) == data->size() && file.commit();
        if (!ok) {
            XVLogError(QStringLiteral("Failed to write to %@ : %@"), path, file.errorString());
            return false;
        }
    }
    return true;
}

std::optional<platform::PasteboardItem> XVPasteboardItemArchive::loadItemFromFolder(const QUrl &folder,
                                                                                    const TypeFilter &filter)
{
    static const QRegularExpression name(QStringLiteral("^([0-9]+)-(.+)\\.([^.]+)$"));
    struct Entry {
        qulonglong index;
        QString type;
        QString path;
    };
    const QDir dir(folder.toLocalFile());
    std::vector<Entry> entries;
    QStringList allTypes;
    for (const QFileInfo &info :
         dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        const QRegularExpressionMatch match = name.match(info.fileName());
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const qulonglong index = match.captured(1).toULongLong(&ok);
        if (!ok)
            continue;
        const QString type = QString::fromUtf8(QByteArray::fromPercentEncoding(match.captured(2).toUtf8()));
        entries.push_back({index, type, info.absoluteFilePath()});
        allTypes.append(type);
    }
    std::erase_if(entries, [&](const Entry &entry) { return !filter || !filter(entry.type, allTypes); });
    if (entries.empty())
        return std::nullopt;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.index < b.index; });
    platform::PasteboardItem item;
    for (const Entry &entry : entries) {
        QFile file(entry.path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        item.setData(entry.type, file.readAll());
    }
    return item;
}

std::optional<platform::PasteboardItem>
XVPasteboardItemArchive::itemWithTypesFilteredByBlock(const TypeFilter &filter) const
{
    if (m_folder.isEmpty() || !filter) {
        XVLogError(QStringLiteral("Asking for items, and no folder exists."));
        return std::nullopt;
    }
    return loadItemFromFolder(m_folder, filter);
}

std::optional<platform::PasteboardItem> XVPasteboardItemArchive::item() const
{
    return itemWithTypesFilteredByBlock([](const QString &, const QStringList &) { return true; });
}

void XVPasteboardItemArchive::relocateToFolder(const QUrl &url)
{
    if (QDir().rename(m_folder.toLocalFile(), url.toLocalFile())) {
        m_folder = url;
        return;
    }
    XVLogError(QStringLiteral("Error moving archive: %@"),
               QStringLiteral("could not move %1 to %2").arg(describe(m_folder), describe(url)));
}

void XVPasteboardItemArchive::obliterate()
{
    if (!m_folder.isEmpty() && !QDir(m_folder.toLocalFile()).removeRecursively())
        XVLogError(QStringLiteral("Could not delete %@"), describe(m_folder));
    m_folder = QUrl();
}
