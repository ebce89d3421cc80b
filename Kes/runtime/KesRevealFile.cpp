#include "Kes/runtime/KesRevealFile.h"

#include "Kes/runtime/KesJSBuiltinFunctions.h"
#include "Platform/dispatch/DispatchQueue.h"
#include "Platform/workspace/Workspace.h"

#include <QDir>
#include <QFileInfo>

bool KesRevealFile(const platform::JSValue &path)
{
    if (!path.isString()) {
        KesThrowJSException(QStringLiteral("revealFile: path must be a string"));
        return false;
    }
    QString text = path.toString();
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        text = QDir::homePath() + text.mid(1);
    if (text.isEmpty()) {
        KesThrowJSException(QStringLiteral("revealFile: path must not be empty"));
        return false;
    }
    if (!QDir::isAbsolutePath(text)) {
        KesThrowJSException(QStringLiteral("revealFile: path must be absolute"));
        return false;
    }
    const QString standardized = QDir::cleanPath(text);
    const QFileInfo info(standardized);
    if (!info.exists()) {
        KesThrowJSException(QStringLiteral("revealFile: no such file or directory"));
        return false;
    }
    const bool folder = info.isDir();
    platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([standardized, folder] {
        const std::shared_ptr<platform::Workspace> workspace = platform::Workspace::shared();
        if (folder)
            workspace->showFolder(standardized);
        else
            workspace->revealFile(standardized);
    });
    return true;
}
