#pragma once

// Paul Hsieh's SuperFastHash: a fast non-cryptographic hash of a byte buffer (the key of the cursor image
// cache). Its values are stored, so the algorithm is reproduced exactly, including reading the one or
// three tail bytes as signed chars.

#include <QtGlobal>

/// The hash of the bytes; 0 for a null pointer or a length of 0.
quint32 XVSuperFastHash(const void *bytes, quint32 length);
