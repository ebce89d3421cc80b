#include "Kes/shell/KesAuthCallbackForwarder.h"

#include "Kes/extensions/KesAuthCoordinator.h"

void KesAuthCallbackForwarder::handleCallbackUrl(const QUrl &url)
{
    KesAuthCoordinator::sharedInstance()->handleCallbackUrl(url);
}
