#pragma once

// The files a folder mirror shares with the other machines, and how they are read and written.
//
// Change files "<machine>.<sequence>.kxchange" (the machine: the store's identifier as 32 hexadecimal
// digits; the sequence: 12 decimal digits) carry rows a machine changed; a snapshot
// "<machine>.<sequence>.kxsnapshot" carries every row it has, for machines that missed pruned files. Peer
// files "<machine>.kxpeer" say what a machine has seen of the others. Name files "<machine>.kxname" give a
// machine's name for the user to see; older versions read only the names above, so they never open one.
// All are the line "KXSYNC1", the
// SHA-256 of the payload in hexadecimal on a line of its own, then the payload: compact JSON. A file another
// machine wrote is outside input: its name must match the pattern, it is opened without following links, its
// size, counts, lengths and nesting are capped, its digest must match, and every entity, property and value
// must fit the local model exactly; anything else refuses the whole file. Files are written under a hidden
// temporary name and renamed into place.

#include "Platform/foundation/KesError.h"
#include "Platform/store/StoreModel.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

namespace platform {

/// Who wrote a value and when: the change time in milliseconds, then the machine, decide which of two
/// writes of a property wins.
struct SyncStamp {
    qint64 time = 0;
    QString machine;

    friend bool operator<(const SyncStamp &a, const SyncStamp &b)
    {
        return a.time != b.time ? a.time < b.time : a.machine < b.machine;
    }
    friend bool operator==(const SyncStamp &a, const SyncStamp &b)
    {
        return a.time == b.time && a.machine == b.machine;
    }
};

struct SyncPropertyValue {
    SyncStamp stamp;
    /// An attribute in its value type (invalid for nil); a to-one relationship as the destination's
    /// global identifier (a null string for nil).
    QVariant value;
};

struct SyncRecord {
    QString entity;
    QString globalIdentifier;
    /// A deletion: the row is gone as of the stamp.
    bool deleted = false;
    SyncStamp deletedStamp;
    /// Every stored property of the row, each with the stamp of its last write.
    QMap<QString, SyncPropertyValue> values;
};

struct SyncChangeFile {
    QString machine;
    qint64 sequence = 0;
    bool snapshot = false;
    QDateTime created;
    QList<SyncRecord> records;
};

struct SyncPeerFile {
    QString machine;
    QDateTime updated;
    /// The newest sequence of each other machine imported without a gap.
    QMap<QString, qint64> seen;
};

struct SyncNameFile {
    QString machine;
    /// What the user calls the machine (its host name): no control or format characters, at most
    /// kMaxNameLength.
    QString name;
};

class SyncChangeFileCodec {
public:
    static constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;
    static constexpr int kMaxRecords = 100000;
    static constexpr int kMaxPeers = 1000;
    static constexpr qint64 kMaxStringLength = 4 * 1024 * 1024;
    static constexpr qint64 kMaxBinaryBytes = 48LL * 1024 * 1024;
    static constexpr qint64 kMaxDictionaryBytes = 1024 * 1024;
    static constexpr qint64 kMaxSequence = 999999999999LL;
    static constexpr qsizetype kMaxNameLength = 255;
    static constexpr qint64 kMaxNameFileBytes = 64 * 1024;

    static QString changeFileName(const QString &machine, qint64 sequence, bool snapshot = false);
    static QString peerFileName(const QString &machine);
    /// Whether the name is a change file's (or a snapshot's); its machine, sequence and kind.
    static bool parseChangeFileName(const QString &name, QString *machine, qint64 *sequence,
                                    bool *snapshot = nullptr);
    static bool parsePeerFileName(const QString &name, QString *machine);
    static QString nameFileName(const QString &machine);
    static bool parseNameFileName(const QString &name, QString *machine);
    /// The 32 hexadecimal digits a store identifier (a UUID) names a machine with; empty when it is none.
    static QString machineForStoreIdentifier(const QString &storeIdentifier);

    static QByteArray encodeChangeFile(const SyncChangeFile &file, const StoreModel &model);
    static std::optional<SyncChangeFile> decodeChangeFile(const QByteArray &data, const StoreModel &model,
                                                          KesErrorPtr *error);
    static QByteArray encodePeerFile(const SyncPeerFile &file);
    static std::optional<SyncPeerFile> decodePeerFile(const QByteArray &data, KesErrorPtr *error);
    /// The name is cut to kMaxNameLength and its control and format characters become spaces.
    static QByteArray encodeNameFile(const SyncNameFile &file);
    /// Refuses an empty name and one with control or format characters (a bidirectional override could
    /// disguise the question it is shown in).
    static std::optional<SyncNameFile> decodeNameFile(const QByteArray &data, KesErrorPtr *error);

    /// Reads a regular file of this user's without following a link, at most maxBytes; an error of the
    /// mirror's domain (PermissionDenied for another user's file).
    static std::optional<QByteArray> readFile(const QString &path, qint64 maxBytes, KesErrorPtr *error);
    /// Writes the file under a hidden temporary name in the folder, flushes it and renames it into place.
    static bool writeFileAtomically(const QString &folder, const QString &name, const QByteArray &data,
                                    KesErrorPtr *error);
    /// Whether only this user can write into the folder: no group or world write bit (a group write bit
    /// is fine when the group is the user's own private group) and, with mustOwn, owned by the user.
    static bool checkFolderIsPrivate(const QString &folder, bool mustOwn, KesErrorPtr *error);
    /// Makes the folder for this user alone when it is missing.
    static bool makePrivateFolder(const QString &folder, KesErrorPtr *error);
    /// Removes the temporary files a write that never reached its rename left behind (a crash) for the
    /// files of one machine; another machine may be writing its own right now.
    static void removeLeftoverTemporaryFiles(const QString &folder, const QString &machine);
    /// The mirror's error for a failed system call (errno) on a path.
    static KesErrorPtr errorForErrno(int errorNumber, const QString &what);
};

} // namespace platform
