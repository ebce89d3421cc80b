/*
 * Creates the notifier on first use and emits its signal from the main queue.
 */
#include "Kes/popup/KesIconNotifier.h"

#include "Kes/popup/KesIcon.h"
#include "XVKit/XVDispatch.h"

#include <QCoreApplication>

KesIconNotifier &KesIconNotifier::instance()
{
    static KesIconNotifier *notifier = [] {
        auto *made = new KesIconNotifier;
        // The first caller may be on another thread, whose affinity the new object would otherwise
        // keep.
        if (QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *notifier;
}

void KesIconNotifier::post(const std::shared_ptr<KesIcon> &icon)
{
    XVDispatchMainAsync([icon] { emit instance().iconUpdated(icon); });
}
