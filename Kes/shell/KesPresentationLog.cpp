#include "Kes/shell/KesPresentationLog.h"

#include "XVKit/XVLog.h"

void KesPresentationLog::presentResolvedMenuNodes(const KesResolvedMenuNodeList &nodes,
                                                  const KesEventPtr &event)
{
    XVLogInfo(QStringLiteral("%@"), lineForEvent(nodes, event));
}

QString KesPresentationLog::lineForEvent(const KesResolvedMenuNodeList &nodes, const KesEventPtr &event)
{
    return QStringLiteral("Ready to present %1: %2 menu nodes, %3 characters of selected text")
        .arg(event->description())
        .arg(nodes.size())
        .arg(event->selectedText().size());
}
