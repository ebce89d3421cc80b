#include "Platform/store/StoreMirror.h"

namespace platform {

// The sync coordinator tells imports from the program's own work by these words ("import", "export").
const QString StoreMirror::importTransactionAuthor = QStringLiteral("NSCloudKitMirroringDelegate.import");
const QString StoreMirror::exportTransactionAuthor = QStringLiteral("NSCloudKitMirroringDelegate.export");

const QString StoreMirror::errorDomain = QStringLiteral("KesStoreMirrorErrorDomain");
const QString StoreMirror::partialErrorsByItemKey = QStringLiteral("KesStoreMirrorPartialErrorsByItem");

StoreMirror::~StoreMirror() = default;

std::optional<StoreMirror::Origin> StoreMirror::originOfObject(const QString &, const QString &)
{
    return std::nullopt;
}

} // namespace platform
