#pragma once

// Decodes dynamic type identifiers ("dyn.a…"), which carry a set of tag classes and their values (file
// name extensions, MIME types, clipboard types) in Base32, into a map from the expanded tag class (or
// "UTTypeConformsTo") to its values in the order written.

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class XVDynDecoder {
public:
    using Tags = QMap<QString, QStringList>;

    XVDynDecoder() = delete;

    /// The identifier's tags; empty for an identifier that is not dynamic or whose payload does not
    /// decode. Results are cached for the life of the process, so an equal identifier gives the same
    /// object again. Callable from any thread.
    static std::shared_ptr<const Tags> decodeUTI(const QString &identifier);
};
