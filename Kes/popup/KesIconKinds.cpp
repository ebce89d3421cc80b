/*
 * Builds the ordered list of icon kinds once, on first use, and hands out the same list
 * afterwards.
 */
#include "Kes/popup/KesIconKinds.h"

#include "Kes/popup/KesBundleIcon.h"
#include "Kes/popup/KesDataIcon.h"
#include "Kes/popup/KesHttpIcon.h"
#include "Kes/popup/KesIconifyIcon.h"
#include "Kes/popup/KesLocalFileIcon.h"
#include "Kes/popup/KesSymbolIcon.h"
#include "Kes/popup/KesTextIcon.h"

namespace {

template <typename Kind> KesIconKind kind()
{
    // A temporary Kind answers each call, so prefixes() must not depend on what a particular icon
    // has loaded.
    return {[] { return Kind().prefixes(); },
            [] {
                return std::make_shared<Kind>();
            }};
}

} // namespace

const QList<KesIconKind> &KesIconKinds::table()
{
    // Search order.
    static const QList<KesIconKind> kinds = {
        kind<KesBundleIcon>(), kind<KesTextIcon>(),      kind<KesIconifyIcon>(), kind<KesSymbolIcon>(),
        kind<KesDataIcon>(),   kind<KesLocalFileIcon>(), kind<KesHttpIcon>()};
    return kinds;
}
