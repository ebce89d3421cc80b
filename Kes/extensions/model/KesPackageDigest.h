#pragma once

// The two content digests. A blob digest names one file's bytes; the package digest names a whole
// package (its files' paths, executable flags and blob digests, in package order) and so identifies the
// package's content everywhere: its stored row, its runtime folder, the extension's content digest.
// Both are 32 raw bytes; callers write them as lower-case hexadecimal (xv_hexString).

#include "Kes/extensions/model/KesPackageFile.h"

#include <QByteArray>
#include <QList>

#include <optional>

/// SHA-256 of "blob <byte length>", a zero byte and the data.
QByteArray KesBlobDigest(const QByteArray &data);

/// SHA-256 of "package <body length>", a zero byte and the body, where the body holds, for each file in
/// the given order, "path <UTF-8 length>", a zero byte, the UTF-8 path, one executable byte (1 or 0) and
/// the blob digest. None, with a logged error, for no files.
std::optional<QByteArray> KesPackageDigestForFiles(const QList<KesPackageFilePtr> &files);
