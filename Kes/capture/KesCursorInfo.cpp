/*
 * Classifies cursor images by looking their fingerprints up in one process-wide table. The table
 * is filled on first use, and again when the configuration's block runs: configured entries go in
 * first, then the theme's standard cursors. A lookup tries the exact fingerprint, then walks the
 * entries in order for a fuzzy match and adds a hit to the table, so lookups change the shared
 * state too. currentCursorInfo does this for the cursor on screen and passes the result to the
 * image saver and the recorder.
 */
#include "Kes/capture/KesCursorInfo.h"

#include "Kes/capture/KesActivity.h"

#include "Kes/shell/core/KesConfig.h"
#include "XVKit/HVFolders.h"
#include "XVKit/XVConfig.h"
#include "XVKit/XVDataEncoding.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDigest.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVSystemQueries.h"

#include "Platform/foundation/StringFormat.h"

#include <QBuffer>
#include <QDir>
#include <QHash>
#include <QSaveFile>
#include <QSet>

namespace {

// Serves both as the configuration section read into the table and as the folder the images are
// saved in, so a new value moves both.
const QString kConfigSection = QStringLiteral("Cursors");
const QString kSaveCursorsKey = QStringLiteral("SaveCursors");
const QString kStandardLabel = QStringLiteral("standard");
const QString kUnknown = QStringLiteral("unknown");
constexpr qsizetype kMaxFileNameComponent = 64;

/// Fingerprint to classification, in the order entries were first made, so that the fuzzy search gives
/// the same answer on every run.
struct ClassificationTable {
    QList<QPair<XVCursorFingerprint, QString>> entries;
    // Position in entries for each fingerprint. Entries are appended or changed in place and go
    // away only through clear(), which empties both containers, so a stored position stays valid.
    QHash<XVCursorFingerprint, qsizetype> index;

    // A known fingerprint keeps its position and gets the new classification; a new one goes to
    // the end. Reloading therefore does not disturb the order in which the fuzzy search tries the
    // entries.
    void set(const XVCursorFingerprint &fingerprint, const QString &classification)
    {
        const auto it = index.constFind(fingerprint);
        if (it != index.cend()) {
            entries[*it].second = classification;
            return;
        }
        index.insert(fingerprint, entries.size());
        entries.append({fingerprint, classification});
    }
    // The null string means "not in the table"; initWithCursor relies on that to start its fuzzy
    // search.
    QString value(const XVCursorFingerprint &fingerprint) const
    {
        const auto it = index.constFind(fingerprint);
        return it == index.cend() ? QString() : entries[*it].second;
    }
    void clear()
    {
        entries.clear();
        index.clear();
    }
};

ClassificationTable &table()
{
    static auto *classifications = new ClassificationTable(); // process-wide, main thread only
    return *classifications;
}

// By default every current cursor goes to the activity record, which keeps the unrecognised ones.
void recordInActivity(const KesCursorInfoPtr &info, const QString &bundleIdentifier)
{
    // Stays empty for an info without a fingerprint. An unrecognised cursor still gives facts,
    // with a null classification, which is how the two cases differ for the record.
    std::optional<KesActivity::CursorFacts> facts;
    if (info && info->fingerprint())
        facts = KesActivity::CursorFacts{info->fingerprint()->description(), info->classification()};
    KesActivity::sharedInstance().recordCursor(facts, bundleIdentifier);
}

KesCursorInfo::CursorRecorder &recorder()
{
    static auto *block = new KesCursorInfo::CursorRecorder(recordInActivity);
    return *block;
}

// Keys that do not parse as fingerprints and values that are not strings are skipped, so one bad
// line does not cost the rest of the section. The part before the first "/" is kept: "beam/seen in
// an editor" becomes "beam".
void loadConfiguredCursors()
{
    const QVariantMap section = XVConfigUtils::dictionaryWithConfigName(kConfigSection);
    for (auto it = section.cbegin(); it != section.cend(); ++it) {
        const std::optional<XVCursorFingerprint> fingerprint = XVCursorFingerprint::initWithString(it.key());
        if (!fingerprint || it.value().typeId() != QMetaType::QString)
            continue;
        table().set(*fingerprint, it.value().toString().section(QLatin1Char('/'), 0, 0));
    }
}

// The order matters twice. Configured entries come first in the fuzzy search, and for a
// fingerprint found in both places the standard classification is written last and stands, at the
// configured entry's position. The table is not emptied first, so remembered matches survive a
// reload.
void loadTable()
{
    loadConfiguredCursors();
    KesCursorInfo::classifyStandardCursors();
}

bool g_initialized = false;

/// The class's first use: makes the table and keeps it in step with the configuration.
void ensureInitialized()
{
    if (g_initialized)
        return;
    // Set before the block is registered: loadTable reaches classifyStandardCursors, which calls
    // this function again. With the flag still down, a block run during registration would
    // register itself once more.
    g_initialized = true;
    static platform::NotificationCenter::Token token = KesConfig::loadWithBlock(loadTable);
    (void)token;
}

QByteArray pngData(const QImage &image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return data;
}

void writeCursorImages(const platform::CursorImage &cursor, const QString &classification,
                       const QString &label)
{
    const QString folderName =
        KesCursorInfo::safeFileNameComponent(classification.isNull() ? kUnknown : classification);
    int bitmapIndex = 0;
    for (const QImage &image : cursor.representations) {
        if (image.isNull())
            continue;
        // Null images take no number, but an image that fails to encode does. With a null image
        // followed by two good ones, the files get the indexes 0 and 1.
        const int index = bitmapIndex++;
        const QByteArray png = pngData(image);
        if (png.isEmpty())
            continue;
        const QUrl folder = HVFolders::appSupportSubDirWithPathComponents({kConfigSection, folderName});
        if (!folder.isLocalFile())
            continue;
        QSaveFile file(QDir(folder.toLocalFile())
                           .filePath(KesCursorInfo::savedFileName(png, index, classification, label)));
        // Without commit() QSaveFile discards what was written, so a short write leaves an earlier
        // file of the same name as it was.
        if (file.open(QIODevice::WriteOnly) && file.write(png) == png.size())
            file.commit(); // a failed write is dropped: saving cursors is a diagnostic aid
    }
}

} // namespace

const QList<KesCursorInfo::StandardCursors> &KesCursorInfo::standardCursors()
{
    // Theme names: the cursor-spec name first, then the X core names that themes also carry. Names that
    // themes use for different shapes (hand1 is a pointing hand in some, an open hand in others) are left
    // out.
    static const QList<StandardCursors> cursors = {
        {QStringLiteral("arrow"), {"left_ptr", "default", "arrow", "top_left_arrow"}},
        {QStringLiteral("beam"), {"xterm", "text", "ibeam", "vertical-text"}},
        {QStringLiteral("pointing-hand"), {"pointer", "hand2", "pointing_hand"}},
        {QStringLiteral("resize"), {"n-resize",          "top_side",
                                    "s-resize",          "bottom_side",
                                    "w-resize",          "left_side",
                                    "e-resize",          "right_side",
                                    "ns-resize",         "sb_v_double_arrow",
                                    "v_double_arrow",    "size_ver",
                                    "row-resize",        "ew-resize",
                                    "sb_h_double_arrow", "h_double_arrow",
                                    "size_hor",          "col-resize",
                                    "nw-resize",         "top_left_corner",
                                    "ne-resize",         "top_right_corner",
                                    "sw-resize",         "bottom_left_corner",
                                    "se-resize",         "bottom_right_corner",
                                    "nwse-resize",       "size_fdiag",
                                    "bd_double_arrow",   "nesw-resize",
                                    "size_bdiag",        "fd_double_arrow"}},
        {QStringLiteral("other"),
         {"crosshair", "cross", "grab", "openhand", "grabbing", "closedhand", "not-allowed", "crossed_circle",
          "forbidden", "alias", "dnd-link", "link", "copy", "dnd-copy", "context-menu"}},
    };
    return cursors;
}

void KesCursorInfo::classifyStandardCursors()
{
    ensureInitialized();
    const std::shared_ptr<platform::CursorSource> source = platform::CursorSource::shared();
    // Fingerprints set during this pass. The table itself could not serve here, as it also holds
    // configured and earlier entries that this pass is meant to overwrite.
    QSet<XVCursorFingerprint> classifiedNow;
    for (const StandardCursors &group : standardCursors()) {
        for (const QString &name : group.names) {
            const std::optional<platform::CursorImage> cursor = source->standardCursor(name);
            if (!cursor)
                continue;
            // Saved before the duplicate check, so an alias is written under each classification
            // that names it. Where "context-menu" is really the arrow, its image is saved under
            // both "arrow" and "other", while the table keeps "arrow".
            saveCursor(cursor, group.classification, kStandardLabel);
            const std::optional<XVCursorFingerprint> fingerprint =
                XVCursorFingerprint::fingerprintWithCursor(*cursor);
            if (!fingerprint || classifiedNow.contains(*fingerprint))
                continue;
            classifiedNow.insert(*fingerprint);
            table().set(*fingerprint, group.classification);
        }
    }
    if (classifiedNow.isEmpty())
        XVLogInfo(QStringLiteral("No standard cursors found in the cursor theme; cursors are classified from "
                                 "the configuration only"));
}

KesCursorInfoPtr KesCursorInfo::initWithCursor(const std::optional<platform::CursorImage> &cursor)
{
    ensureInitialized();
    auto info = std::shared_ptr<KesCursorInfo>(new KesCursorInfo());
    if (cursor)
        info->m_fingerprint = XVCursorFingerprint::fingerprintWithCursor(*cursor);
    if (!info->m_fingerprint)
        return info;
    info->m_classification = table().value(*info->m_fingerprint);
    // No exact entry: the first fuzzy match in table order wins. It is stored after the loop,
    // because set() appends to the list being walked. The next lookup of this fingerprint is then
    // an exact hit, and the new entry can itself match further cursors.
    if (info->m_classification.isNull()) {
        for (const auto &[known, classification] : std::as_const(table().entries)) {
            if (info->m_fingerprint->fuzzyMatchFingerprint(known)) {
                info->m_classification = classification;
                break;
            }
        }
        if (!info->m_classification.isNull())
            table().set(*info->m_fingerprint, info->m_classification);
    }
    return info;
}

KesCursorInfoPtr KesCursorInfo::currentCursorInfo()
{
    const std::optional<platform::CursorImage> cursor = platform::CursorSource::shared()->currentCursor();
    KesCursorInfoPtr info = initWithCursor(cursor);
    // Without a fingerprint there is nothing to file or recognise, so the frontmost application is
    // not even asked for.
    if (info->fingerprint()) {
        const QString bundleIdentifier = XVBundleIdentifierForPid(XVFrontmostAppPid());
        saveCursor(cursor, info->classification(), bundleIdentifier);
        if (recorder())
            recorder()(info, bundleIdentifier);
    }
    return info;
}

void KesCursorInfo::saveCursor(const std::optional<platform::CursorImage> &cursor,
                               const QString &classification, const QString &label)
{
    if (!cursor || !XVDefaults::defaults().boolForKey(kSaveCursorsKey))
        return;
    // The setting is read now, not when the block runs. The block owns copies of the image and
    // both texts, since the caller's references may be gone by then.
    XVDispatchMainAsync(
        [cursor = *cursor, classification, label] { writeCursorImages(cursor, classification, label); });
}

void KesCursorInfo::setCursorRecorder(CursorRecorder block)
{
    recorder() = block ? std::move(block) : CursorRecorder(recordInActivity);
}

QString KesCursorInfo::safeFileNameComponent(const QString &text)
{
    QString safe;
    // Cut first, then replaced one for one, so the result is never longer than the limit. "a/b c"
    // becomes "a_b_c", and ".." becomes "_." once the leading dot is replaced below. A character
    // outside the basic plane is two QChars and gives two underscores.
    for (const QChar c : text.left(kMaxFileNameComponent)) {
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                             (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                             (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                             QStringLiteral("._+-@").contains(c);
        safe += allowed ? c : QLatin1Char('_');
    }
    if (safe.isEmpty())
        return QStringLiteral("_");
    if (safe.startsWith(QLatin1Char('.')))
        safe[0] = QLatin1Char('_');
    return safe;
}

QString KesCursorInfo::savedFileName(const QByteArray &png, int index, const QString &classification,
                                     const QString &label)
{
    // Six base64 characters carry 36 bits of the hash, enough to tell images apart in a folder.
    // The same image with the same index and texts gets the same name, so saving it again replaces
    // the file: "arrow 00 <digest> standard.png". The index is hexadecimal, 10 being "0a".
    const QString digest = XVDataEncoding::xv_urlSafeBase64String(XVSHA1(png)).left(6);
    // Every part is made safe: the label is often an application identifier read from another program's
    // window, and the classification can come from an installed configuration file.
    return platform::format(QStringLiteral("%@ %02x %@ %@.png"),
                            safeFileNameComponent(classification.isNull() ? kUnknown : classification), index,
                            safeFileNameComponent(digest), safeFileNameComponent(label));
}

QList<QPair<XVCursorFingerprint, QString>> KesCursorInfo::classificationTable()
{
    ensureInitialized();
    return table().entries;
}

void KesCursorInfo::resetForTesting()
{
    // Before first use the block still has to be registered, which ensureInitialized does.
    // Afterwards a second registration would be one too many, so the load function is called
    // directly.
    if (!g_initialized) {
        table().clear();
        ensureInitialized();
        return;
    }
    table().clear();
    loadTable();
}

QString KesCursorInfo::description() const
{
    if (!m_classification.isNull())
        return m_classification;
    if (m_fingerprint)
        return m_fingerprint->description();
    return QStringLiteral("???");
}
