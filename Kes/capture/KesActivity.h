#pragma once

// A small process-wide record of the cursors the cursor classification did not recognise, and the
// application each was last seen in. Main thread only.

#include <QMap>
#include <QString>

#include <optional>

class KesActivity {
public:
    /// What the record needs of a cursor's information: its fingerprint's description and its
    /// classification (empty when the cursor was not recognised).
    struct CursorFacts {
        QString fingerprintDescription;
        QString classification;
    };
    /// The application recorded when none is known.
    static inline const QString UnknownApp = QStringLiteral("<null>");

    static KesActivity &sharedInstance();

    /// Records an unclassified cursor under its fingerprint's description with the application's
    /// identifier ("<null>" for none); a classified cursor or no cursor information records nothing.
    void recordCursor(const std::optional<CursorFacts> &cursor, const QString &bundleIdentifier);

    const QMap<QString, QString> &cursors() const { return m_cursors; }

private:
    QMap<QString, QString> m_cursors;
};
