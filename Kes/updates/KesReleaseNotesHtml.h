#pragma once

// Prepares a feed item's HTML release notes for the release-notes view: parsed by libxml2 (no network,
// no outside entities), with everything that could run, load or embed removed (scripts, styles, frames,
// objects, images and every src, style and on* attribute), links of any scheme but http and https made
// inert, version marks set as classes and "data-date" spans written as dates for the user's locale. The
// view therefore never runs or fetches anything the feed names.

#include <QLocale>
#include <QString>

class KesReleaseNotesHtml {
public:
    /// The attribute that names the version an element is about, and the classes it gets against the
    /// running build: equal, greater, smaller.
    static inline const QString VersionAttribute = QStringLiteral("data-kes-version");
    static inline const QString InstalledVersionClass = QStringLiteral("kes-installed-version");
    static inline const QString NewerVersionClass = QStringLiteral("kes-newer-version");
    static inline const QString OlderVersionClass = QStringLiteral("kes-older-version");

    KesReleaseNotesHtml() = delete;

    /// The sanitised document. A build number of 0 or below marks no versions.
    static QString preprocess(const QString &html, qint64 runningBuildNumber,
                              const QLocale &locale = QLocale());
    /// "Mar 5, 2024" in English: month short, day and year, in UTC; empty when the text is no date.
    static QString formattedDate(const QString &isoText, const QLocale &locale);
};
