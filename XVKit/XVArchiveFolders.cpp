#include "XVKit/XVArchiveFolders.h"

#include "XVKit/XVLog.h"
#include "XVKit/XVRegexUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

QList<qulonglong> XVArchiveFolders::numberedFoldersInFolder(const QUrl &folder)
{
    QList<qulonglong> numbers;
    QDirIterator it(folder.toLocalFile(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (int index = 0; it.hasNext() && index <= LastExaminedEntryIndex; ++index) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // A link to a folder is not itself a folder.
        if (!info.isDir() || info.isSymLink())
            continue;
        const QString name = info.fileName();
        if (!xv_isMatchedByRegex(name, QStringLiteral("^\\d{1,17}$")))
            continue;
        bool ok = false;
        const qulonglong number = name.toULongLong(&ok);
        if (ok) // "$" also matches before a final newline, which no number holds
            numbers.append(number);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QString XVArchiveFolders::nextNumberForFolder(const QUrl &folder)
{
    const QList<qulonglong> numbers = numberedFoldersInFolder(folder);
    if (numbers.isEmpty())
        return QStringLiteral("1");
    if (numbers.last() < LargestArchiveNumber)
        return QString::number(numbers.last() + 1);
    XVLogError(QStringLiteral("No more archive numbers."));
    return {};
}

QUrl XVArchiveFolders::nextSubfolderForFolder(const QUrl &folder, bool create)
{
    const QString number = nextNumberForFolder(folder);
    if (number.isNull())
        return {};
    QString path = folder.toLocalFile();
    if (!path.endsWith(u'/'))
        path += u'/';
    const QUrl url = QUrl::fromLocalFile(path + number);
    if (create) {
        std::error_code error;
        std::filesystem::create_directories(QFile::encodeName(url.toLocalFile()).toStdString(), error);
        if (error) {
            XVLogError(QStringLiteral("Error creating folder %@ : %@"), url.toString(),
                       QString::fromStdString(error.message()));
            return {};
        }
    }
    return url;
}
