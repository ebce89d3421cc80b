#include "Kes/shell/KesPresentationLog.h"

#include "XVKit/XVLog.h"

void KesPresentationLog::presentEvent(const KesEventPtr &event)
{
    XVLogInfo(QStringLiteral("%@"), lineForEvent(event));
}

QString KesPresentationLog::lineForEvent(const KesEventPtr &event)
{
    return QStringLiteral("Ready to present %1: %2 characters of selected text")
        .arg(event->description())
        .arg(event->selectedText().size());
}
