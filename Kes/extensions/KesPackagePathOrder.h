#pragma once

// The one order and the one set of path rules shared by every package: the loaders' packages, the stored
// packages and those read from the application's resources. Digests and signed messages are built in
// this order, so it must never depend on the locale or on insertion order.

#include <QString>

/// Negative, zero or positive as a sorts before, equal to or after b: case-insensitive by simple case
/// folding, other characters by code, no numeric ordering; paths that fold alike are ordered by their
/// exact UTF-16 units, so two different paths never compare equal.
int KesComparePackagePaths(const QString &a, const QString &b);

/// Whether the path may name a file inside a package: no control characters (U+0000 to U+001F, U+007F),
/// no lone surrogates, not absolute, and no empty, "." or ".." component.
bool KesIsSafePackagePath(const QString &path);

/// Whether the name is one safe path component (KesIsSafePackagePath without any "/" or "\").
bool KesIsSafePackageFileName(const QString &name);
