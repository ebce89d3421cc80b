#pragma once

// A text for log lines that shows the shape of a web address without revealing it: the scheme, the
// host with each label cut to its first letter, "/…" when there is more, and the length.

#include <QString>

QString KesRedactedUrlDescription(const QString &string);
