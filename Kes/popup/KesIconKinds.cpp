#include "Kes/popup/KesIconKinds.h"

#include "Kes/popup/KesBundleIcon.h"
#include "Kes/popup/KesDataIcon.h"
#include "Kes/popup/KesSymbolIcon.h"
#include "Kes/popup/KesTextIcon.h"

namespace {

template <typename Kind> KesIconKind kind()
{
    return {[] { return Kind().prefixes(); },
            [] {
                return std::make_shared<Kind>();
            }};
}

} // namespace

const QList<KesIconKind> &KesIconKinds::table()
{
    // Search order. The icon-set, local-file and HTTPS kinds are not part of this build.
    static const QList<KesIconKind> kinds = {kind<KesBundleIcon>(), kind<KesTextIcon>(),
                                             kind<KesSymbolIcon>(), kind<KesDataIcon>()};
    return kinds;
}
