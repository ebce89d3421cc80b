#include "Kes/popup/KesIconKinds.h"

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
    static const QList<KesIconKind> kinds = {};
    return kinds;
}
