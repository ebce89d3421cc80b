#include "Kes/actions/services/KesServiceKindMakers.h"

#include "Kes/actions/services/KesAppleScriptService.h"
#include "Kes/actions/services/KesJavaScriptService.h"
#include "Kes/actions/services/KesKeyComboService.h"
#include "Kes/actions/services/KesServiceKind.h"
#include "Kes/actions/services/KesServiceService.h"
#include "Kes/actions/services/KesShellScriptService.h"
#include "Kes/actions/services/KesShortcutService.h"
#include "Kes/actions/services/KesURLService.h"

void KesInstallServiceKindMakers()
{
    KesServiceKind::setMaker(QStringLiteral("KesServiceService"), &KesServiceService::make);
    KesServiceKind::setMaker(QStringLiteral("KesURLService"), &KesURLService::make);
    KesServiceKind::setMaker(QStringLiteral("KesKeyComboService"), &KesKeyComboService::make);
    KesServiceKind::setMaker(QStringLiteral("KesAppleScriptService"), &KesAppleScriptService::make);
    KesServiceKind::setMaker(QStringLiteral("KesShellScriptService"), &KesShellScriptService::make);
    KesServiceKind::setMaker(QStringLiteral("KesJavaScriptService"), &KesJavaScriptService::make);
    KesServiceKind::setMaker(QStringLiteral("KesShortcutService"), &KesShortcutService::make);
}

void KesRemoveServiceKindMakers()
{
    for (const KesServiceKind &kind : KesServiceKind::kinds())
        KesServiceKind::setMaker(kind.className, {});
}
