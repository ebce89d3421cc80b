#pragma once

// Links from the program to the maker's web site, and a prepared feedback e-mail. Every support link goes
// to one path on the maker's web host, named by a short link name ("home", "guide", "forum", "ax-help",
// "get-extensions", "icon-specifier", "changes"), and carries the edition and build number.
//
// Links open through XVOpenURL, so the program's URL handler decides where they go. There is no store
// page on Linux, so nothing here links to one.

#include <QString>
#include <QStringList>
#include <QUrl>

class HVSupportUtils {
public:
    HVSupportUtils() = delete;

    /// "https://harrowind.com".
    static QString makerWebHost();
    /// "support@harrowind.com".
    static QString supportEmailAddress();

    /// <host>/link/<slug>/<name>?edition=<edition>&version=<build number>. Link names are fixed words and
    /// are not escaped.
    static QUrl makeLink(const QString &name);
    static void openLink(const QString &name);
    static void openChangesLink();

    /// The program's language and the user's, or one of them when they are the same ("en,de", "en").
    static QString languagesString();
    /// The same from the program's localizations (the first is its development language) and the user's
    /// languages in order of preference (language tags such as "de-DE"; compared by language code).
    static QString languagesString(const QStringList &programLocalizations, const QStringList &userLanguages);

    /// Identifies the installation in feedback mail without revealing its identifier: the four-letter code
    /// and the first 8 hexadecimal digits of the SHA-256 of the install identifier.
    static QString supportToken();
    /// "<kernel release> (<distribution>)", e.g. "6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm))".
    static QString systemVersionDescription();
    /// The machine's product name from its firmware tables, else "Unknown computer".
    static QString hardwareModel();

    static QString feedbackEmailBody();
    /// mailto:<support address> with the display name as subject and feedbackEmailBody() as body.
    static QUrl feedbackEmailURL();
    /// Opens feedbackEmailURL().
    static void composeFeedbackEmail();
    /// The empty string: the feedback mail adds nothing to the body.
    static QString additionalEmailBody();
};
