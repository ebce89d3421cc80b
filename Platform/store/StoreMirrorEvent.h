#pragma once

// One run of a store mirror (set-up, import or export), reported when it starts and again when it ends.

#include "Platform/foundation/KesError.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUuid>

namespace platform {

struct StoreMirrorEvent {
    /// Kinds of run; a mirror may report kinds beyond these, by number.
    enum class Type : qint64 { Setup = 0, Import = 1, Export = 2 };

    QUuid identifier;
    Type type = Type::Setup;
    QString storeIdentifier;
    QDateTime startDate;
    /// Invalid while the run goes on.
    QDateTime endDate;
    bool succeeded = false;
    /// Why the run failed, when it says.
    KesErrorPtr error;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::StoreMirrorEvent)
