#include "Kes/actions/services/KesServiceKindMakers.h"

#include "Kes/actions/services/KesServiceKind.h"
#include "Kes/actions/services/KesShellScriptService.h"
#include "Kes/actions/services/KesURLService.h"

void KesInstallServiceKindMakers()
{
    KesServiceKind::setMaker(QStringLiteral("KesURLService"), &KesURLService::make);
    KesServiceKind::setMaker(QStringLiteral("KesShellScriptService"), &KesShellScriptService::make);
}

void KesRemoveServiceKindMakers()
{
    for (const KesServiceKind &kind : KesServiceKind::kinds())
        KesServiceKind::setMaker(kind.className, {});
}
