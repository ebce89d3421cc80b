#pragma once

#include <QString>

/// A URL text for logs with its address masked: "(none)" for an empty text; "https://w**.e******.c**/…
/// (42 chars)" for a URL with a host (every character but the first of each label masked, "/…" when it
/// has a path, query or fragment); "mailto:… (20 chars)" for one without a host; "(unparseable) (7
/// chars)" otherwise.
QString KesRedactedUrlDescription(const QString &urlText);
