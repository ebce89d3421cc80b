#pragma once

// The text of a configuration file's bytes, decoded only where that loses nothing: UTF-8 (with or
// without a byte-order mark), UTF-16 or UTF-32 with a byte-order mark. Anything else, among it Latin-1
// and binary property lists, has no text: a guess would hand garbage to the parsers.

#include <QByteArray>
#include <QString>

/// The text; null when no lossless decoding exists; "" for no bytes.
QString KesDecodeConfigText(const QByteArray &bytes);
