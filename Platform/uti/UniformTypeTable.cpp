/*
 * Answers questions about type identifiers from one constant table. On first use the rows are
 * unpacked into an Index, which adds hash maps from identifier, MIME type or X11 target, and
 * extension to a row's position. Simple lookups normalise their key and read one map. The
 * conformance test walks the parent lists upwards from the starting rows, and asks the system's
 * MIME database for starting rows when the table does not know a MIME type. The index does not
 * change once built, so lookups take no lock.
 */
#include "Platform/uti/UniformTypeTable.h"

#include <QHash>
#include <QMimeDatabase>
#include <QMimeType>
#include <QRegularExpression>
#include <QSet>

#include <vector>

namespace platform {

namespace {

// Row order matters: where two rows list the same MIME type, target or extension, the reverse
// lookup gives the earlier one. General types therefore belong before special ones that share a
// name with them, as public.url stands before public.file-url for text/uri-list.
struct Row {
    const char *identifier;
    // Space-separated lists; empty for none.
    const char *parents;
    const char *mimeTypes;
    const char *x11Targets;
    const char *filenameExtensions;
};

// The one table of known types. A URL is data, not text: dropping a link must not offer it as text.
// JSON and YAML conform to text but not to plain text, while source code and scripts do.
constexpr Row kRows[] = {
    {"public.item", "", "", "", ""},
    {"public.content", "", "", "", ""},
    {"public.composite-content", "public.content", "", "", ""},
    {"public.data", "public.item", "application/octet-stream", "", ""},
    {"public.text", "public.data public.content", "", "", ""},
    {"public.plain-text", "public.text", "text/plain", "TEXT STRING", "txt text"},
    {"public.utf8-plain-text", "public.plain-text", "text/plain;charset=utf-8", "UTF8_STRING", ""},
    {"public.utf16-plain-text", "public.plain-text", "text/plain;charset=utf-16", "", ""},
    // UTF-16 with a byte-order mark; X11 programs offer no target for it.
    {"public.utf16-external-plain-text", "public.plain-text", "", "", ""},
    {"public.html", "public.text", "text/html", "", "html htm"},
    {"public.xml", "public.text", "application/xml text/xml", "", "xml"},
    {"public.rtf", "public.text", "text/rtf application/rtf", "", "rtf"},
    {"public.json", "public.text", "application/json", "", "json"},
    {"public.yaml", "public.text", "application/yaml application/x-yaml text/yaml text/x-yaml", "",
     "yaml yml"},
    {"public.comma-separated-values-text", "public.text", "text/csv", "", "csv"},
    {"public.tab-separated-values-text", "public.text", "text/tab-separated-values", "", "tsv"},
    {"public.css", "public.text", "text/css", "", "css"},
    {"public.vcard", "public.text", "text/vcard text/x-vcard", "", "vcf"},
    {"public.source-code", "public.plain-text", "", "", ""},
    {"public.script", "public.source-code", "", "", ""},
    {"public.shell-script", "public.script", "application/x-shellscript text/x-shellscript", "",
     "sh command"},
    {"com.netscape.javascript-source", "public.script",
     "text/javascript application/javascript application/x-javascript", "", "js mjs"},
    {"public.python-script", "public.script", "text/x-python text/x-python3 application/x-python", "", "py"},
    {"public.c-source", "public.source-code", "text/x-csrc", "", "c"},
    {"public.c-header", "public.source-code", "text/x-chdr", "", "h"},
    {"public.c-plus-plus-source", "public.source-code", "text/x-c++src", "", "cpp cc cxx"},
    {"public.url", "public.data", "text/uri-list", "", ""},
    {"public.file-url", "public.url", "text/uri-list", "", ""},
    {"public.image", "public.data public.content", "", "", ""},
    {"public.png", "public.image", "image/png", "", "png"},
    {"public.jpeg", "public.image", "image/jpeg", "", "jpeg jpg"},
    {"public.tiff", "public.image", "image/tiff", "", "tiff tif"},
    {"com.compuserve.gif", "public.image", "image/gif", "", "gif"},
    {"com.microsoft.bmp", "public.image", "image/bmp", "", "bmp"},
    {"org.webmproject.webp", "public.image", "image/webp", "", "webp"},
    {"public.svg-image", "public.image", "image/svg+xml", "", "svg"},
    {"com.adobe.pdf", "public.data public.composite-content", "application/pdf", "", "pdf"},
    {"public.archive", "public.data", "", "", ""},
    {"public.zip-archive", "public.archive", "application/zip", "", "zip"},
};

QStringList splitList(const char *list)
{
    // Skipping empty parts turns an empty column into an empty list; a plain split would give a
    // list holding one empty string, which would then be indexed as a key.
    return QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts);
}

// Cuts the parameters off: "text/plain;charset=utf-8" becomes "text/plain". Text without a
// semicolon is only trimmed.
QString mimeBase(const QString &mimeType)
{
    const qsizetype semicolon = mimeType.indexOf(u';');
    return (semicolon < 0 ? mimeType : mimeType.left(semicolon)).trimmed();
}

// MIME types compare without case and without the spaces that may surround parameters.
QString mimeKey(const QString &mimeType)
{
    QString key = mimeType.toLower();
    key.removeIf([](QChar c) { return c.isSpace(); });
    return key;
}

// The maps hold positions, not pointers, because the vector may move its elements while it grows.
// Once the constructor is done the vector stays as it is, so the pointers that find() and
// findMime() hand out remain valid.
struct Index {
    std::vector<UniformType> types;
    QHash<QString, qsizetype> byIdentifier; // keys in lower case
    QHash<QString, qsizetype> byMimeType;   // MIME types and X11 targets, in lower case; first row wins
    QHash<QString, qsizetype> byExtension;  // lower case, no dot; first row wins

    Index()
    {
        for (const Row &row : kRows) {
            // The index this row gets when it is pushed at the end of the pass. The push has to
            // come last, since it moves from the type that the map inserts still read.
            const qsizetype position = qsizetype(types.size());
            UniformType type{QString::fromLatin1(row.identifier), splitList(row.parents),
                             splitList(row.mimeTypes), splitList(row.x11Targets),
                             splitList(row.filenameExtensions)};
            // Identifiers must be unique in the table: unlike the two maps below, this insert has
            // no check, and a repeated identifier would replace the earlier position.
            byIdentifier.insert(type.identifier.toLower(), position);
            for (const QString &mime : type.mimeTypes + type.x11Targets) {
                // Targets share the map with MIME types and are folded the same way, so
                // UTF8_STRING is stored as "utf8_string" and matches in any case.
                if (!byMimeType.contains(mimeKey(mime)))
                    byMimeType.insert(mimeKey(mime), position);
            }
            for (const QString &extension : type.filenameExtensions) {
                if (!byExtension.contains(extension.toLower()))
                    byExtension.insert(extension.toLower(), position);
            }
            types.push_back(std::move(type));
        }
    }

    const UniformType *find(const QString &identifier) const
    {
        const auto it = byIdentifier.constFind(identifier.toLower());
        return it == byIdentifier.cend() ? nullptr : &types[size_t(*it)];
    }

    const UniformType *findMime(const QString &mimeType) const
    {
        // The full key goes first so that a charset can select its own row: "text/plain;
        // charset=UTF-8" folds to "text/plain;charset=utf-8" and finds public.utf8-plain-text.
        // With a charset that no row lists, the second try uses "text/plain" and finds
        // public.plain-text.
        auto it = byMimeType.constFind(mimeKey(mimeType));
        if (it == byMimeType.cend())
            it = byMimeType.constFind(mimeKey(mimeBase(mimeType)));
        return it == byMimeType.cend() ? nullptr : &types[size_t(*it)];
    }
};

const Index &index()
{
    // Built by the first caller; the language makes concurrent first calls wait for it. It is
    // never deleted, so row pointers stay good until the process ends.
    static const Index *instance = new Index();
    return *instance;
}

// The table rows a MIME type stands for: its own row, or else the rows of the MIME types it is, by the
// system's database, an alias or a subclass of.
QStringList identifiersForMimeType(const QString &mimeType)
{
    // A row in the table settles the matter, and the system database is not consulted, so its
    // subclass relations cannot add to what the table says.
    if (const UniformType *type = index().findMime(mimeType))
        return {type->identifier};
    const QMimeType mime = QMimeDatabase().mimeTypeForName(mimeBase(mimeType));
    if (!mime.isValid())
        return {};
    QStringList identifiers;
    // The database's own name for the type comes first, which resolves aliases, then its
    // ancestors. Names without a row are skipped, and two names may lead to the same row, so the
    // list can hold repeats.
    for (const QString &name : QStringList{mime.name()} + mime.allAncestors()) {
        if (const UniformType *type = index().findMime(name))
            identifiers.append(type->identifier);
    }
    return identifiers;
}

} // namespace

std::optional<UniformType> UniformTypeTable::type(const QString &identifier)
{
    const UniformType *type = index().find(identifier);
    return type ? std::optional<UniformType>(*type) : std::nullopt;
}

QList<UniformType> UniformTypeTable::allTypes()
{
    return QList<UniformType>(index().types.begin(), index().types.end());
}

bool UniformTypeTable::conformsTo(const QString &identifier, const QString &parentIdentifier)
{
    // An empty string on either side conforms to nothing, not even to another empty string.
    if (identifier.isEmpty() || parentIdentifier.isEmpty())
        return false;
    // Identifiers still to be examined. For "text/x-csrc" it starts with public.c-source, whose
    // parents lead through public.source-code and public.plain-text to public.text. An unknown
    // identifier leaves it empty, so the answer is false even when both arguments are equal.
    QStringList pending;
    if (index().find(identifier))
        pending.append(identifier);
    else if (looksLikeMimeType(identifier))
        pending = identifiersForMimeType(identifier);

    const QString wanted = parentIdentifier.toLower();
    QSet<QString> visited;
    while (!pending.isEmpty()) {
        const QString current = pending.takeLast().toLower();
        // Tested before any parents are added, so a type in the table conforms to itself.
        if (current == wanted)
            return true;
        // Rows reached along several paths are expanded once, and a cycle in the parent lists
        // would end here instead of looping forever.
        if (visited.contains(current))
            continue;
        visited.insert(current);
        // A parent named without a row of its own can still match above; it just leads no further.
        if (const UniformType *type = index().find(current))
            pending.append(type->parents);
    }
    return false;
}

QString UniformTypeTable::identifierForMimeType(const QString &mimeTypeOrTarget)
{
    const UniformType *type = index().findMime(mimeTypeOrTarget);
    return type ? type->identifier : QString();
}

QString UniformTypeTable::identifierForFilenameExtension(const QString &extension)
{
    QString key = extension.toLower();
    // One leading dot is dropped, so ".PNG" finds public.png. Compound extensions are not taken
    // apart: ".tar.gz" is looked up as "tar.gz".
    if (key.startsWith(u'.'))
        key.remove(0, 1);
    const auto it = index().byExtension.constFind(key);
    return it == index().byExtension.cend() ? QString() : index().types[size_t(*it)].identifier;
}

QStringList UniformTypeTable::mimeTypes(const QString &identifier)
{
    const UniformType *type = index().find(identifier);
    return type ? type->mimeTypes : QStringList();
}

// The slash is what tells a MIME type from an identifier or an X11 target: "public.png" and
// "UTF8_STRING" fail, while "image/png" and "text/plain; charset=utf-8" pass.
bool UniformTypeTable::looksLikeMimeType(const QString &text)
{
    // RFC 6838 restricted names; parameters are not checked beyond their separator.
    static const QRegularExpression shape(
        QStringLiteral("^[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]*/[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]*\\s*(;.*)?$"));
    return shape.match(text).hasMatch();
}

} // namespace platform
