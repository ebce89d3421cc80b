#pragma once

// Names the current cursor by its shape: "arrow", "beam", "pointing-hand", "resize", "other", or a name
// from the configuration section "Cursors" (keys: fingerprint texts; values: the classification, with an
// optional remark after a "/"). The table is built at run time from the current cursor theme's standard
// cursors, so it fits whatever theme the desktop uses, and from the configuration; a cursor close to a
// known one (XVCursorFingerprint's fuzzy match) is classified like it and remembered.
//
// Main thread only: the table is filled by the configuration's change block, and cursors are saved
// (setting SaveCursors) as PNG files on a later turn of the main queue.

#include "XVKit/XVCursorFingerprint.h"

#include "Platform/cursor/CursorSource.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class KesCursorInfo;
using KesCursorInfoPtr = std::shared_ptr<const KesCursorInfo>;

class KesCursorInfo {
public:
    /// Told about every current cursor that has a fingerprint, with the frontmost application's identifier
    /// (the activity record notes the unrecognised ones).
    using CursorRecorder = std::function<void(const KesCursorInfoPtr &info, const QString &bundleIdentifier)>;

    /// One classification and the theme cursor names that stand for it, in table order.
    struct StandardCursors {
        QString classification;
        QStringList names;
    };

    /// "arrow", "beam", "pointing-hand", "resize", "other" and their theme cursor names.
    static const QList<StandardCursors> &standardCursors();

    /// Loads each standard cursor from the installed CursorSource, saves it with the label "standard" and
    /// sets its fingerprint's classification. Within one pass the first classification of a fingerprint
    /// stands: themes alias missing cursors to others (a "context-menu" that is the arrow), and those
    /// aliases must not rename the cursor they point to.
    static void classifyStandardCursors();

    /// The info of a cursor: its fingerprint (none without a usable image) and its classification (none
    /// when neither the table nor a fuzzy match knows it).
    static KesCursorInfoPtr initWithCursor(const std::optional<platform::CursorImage> &cursor);
    /// The info of the cursor shown now. With a fingerprint, the cursor is saved and handed to the
    /// recorder with the frontmost application's identifier.
    static KesCursorInfoPtr currentCursorInfo();
    /// With the setting SaveCursors on, writes each image of the cursor on a later turn of the main queue
    /// to <data folder>/Cursors/<classification>/"<classification> <index> <digest> <label>.png".
    static void saveCursor(const std::optional<platform::CursorImage> &cursor, const QString &classification,
                           const QString &label);

    /// The recorder of currentCursorInfo; an empty function restores the default, the activity record
    /// (KesActivity), which keeps the cursors that were not recognised.
    static void setCursorRecorder(CursorRecorder recorder);

    /// A text safe as one path component: characters other than ASCII letters, digits and "._+-@" become
    /// "_", a leading "." becomes "_", at most 64 characters; "_" for an empty text.
    static QString safeFileNameComponent(const QString &text);
    /// The file name saveCursor uses for one image.
    static QString savedFileName(const QByteArray &png, int index, const QString &classification,
                                 const QString &label);

    /// The table in lookup order (configuration entries first, then standard cursors, then remembered
    /// fuzzy matches).
    static QList<QPair<XVCursorFingerprint, QString>> classificationTable();
    /// Empties the table and runs the configuration block again (configuration, then standard cursors).
    static void resetForTesting();

    const std::optional<XVCursorFingerprint> &fingerprint() const { return m_fingerprint; }
    /// Null when the cursor is not recognised.
    const QString &classification() const { return m_classification; }
    /// The classification, else the fingerprint's text form, else "???".
    QString description() const;

private:
    KesCursorInfo() = default;

    std::optional<XVCursorFingerprint> m_fingerprint;
    QString m_classification;
};
