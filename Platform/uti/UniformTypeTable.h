#pragma once

// Uniform type identifiers ("public.plain-text", "public.png") with the MIME types, X11 selection targets
// and file name extensions that stand for them on this system, and the conformance hierarchy between
// them. The types live in one data table in the source file; later subsystems add rows there.
// Identifiers compare without regard to case, as type identifiers do.

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

struct UniformType {
    QString identifier;
    /// The identifiers this one directly conforms to.
    QStringList parents;
    /// Preferred first.
    QStringList mimeTypes;
    /// X11 selection targets other than the MIME types.
    QStringList x11Targets;
    /// Without the dot, preferred first.
    QStringList filenameExtensions;
};

class UniformTypeTable {
public:
    UniformTypeTable() = delete;

    static inline const QString kData = QStringLiteral("public.data");
    static inline const QString kText = QStringLiteral("public.text");
    static inline const QString kPlainText = QStringLiteral("public.plain-text");
    static inline const QString kUtf8PlainText = QStringLiteral("public.utf8-plain-text");

    /// The table's row for the identifier, if it has one.
    static std::optional<UniformType> type(const QString &identifier);
    /// Every row, in table order.
    static QList<UniformType> allTypes();

    /// Whether the type is the parent or descends from it through the parents of the table. An identifier
    /// that is not in the table but looks like a MIME type ("text/x-csrc") is read through the table's
    /// MIME columns and then through the system's MIME database, whose subclass relations count too.
    /// Unknown identifiers conform to nothing.
    static bool conformsTo(const QString &identifier, const QString &parentIdentifier);

    /// The identifier of the first row that lists the MIME type or X11 target (parameters such as
    /// ";charset=utf-8" are matched first as written, then without), or a null string.
    static QString identifierForMimeType(const QString &mimeTypeOrTarget);
    /// The identifier of the first row that lists the extension (with or without the dot), or null.
    static QString identifierForFilenameExtension(const QString &extension);
    /// The MIME types of the row, preferred first; empty when the identifier is not in the table.
    static QStringList mimeTypes(const QString &identifier);

    /// Whether the text has the shape of a MIME type: type "/" subtype, with optional parameters.
    static bool looksLikeMimeType(const QString &text);
};

} // namespace platform
