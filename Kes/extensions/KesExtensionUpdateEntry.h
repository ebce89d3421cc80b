#pragma once

// One update the manifest offers for an installed extension.

#include <QString>
#include <QUrl>

struct KesExtensionUpdateEntry {
    QString identifier;
    QString version;
    /// The lowest program build that may install it; 0 when the manifest names none.
    qint64 kestrixVersion = 0;
    /// Absolute URL of the zipped, signed package.
    QUrl downloadURL;
};
