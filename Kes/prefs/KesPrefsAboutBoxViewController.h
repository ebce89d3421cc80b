#pragma once

// The App pane's about box: the program's name, version, build and build date on one line, its edition,
// its credit line, and links to the website, the guide, a feedback e-mail and the forum.

#include "XVKit/XVAttributedString.h"

#include <QDateTime>
#include <QPointer>
#include <QString>

#include <optional>

#include <QLabel>
class QWidget;

class KesPrefsAboutBoxViewController {
public:
    KesPrefsAboutBoxViewController();
    ~KesPrefsAboutBoxViewController();
    KesPrefsAboutBoxViewController(const KesPrefsAboutBoxViewController &) = delete;
    KesPrefsAboutBoxViewController &operator=(const KesPrefsAboutBoxViewController &) = delete;

    /// The box; owned by whoever it is added to.
    QWidget *view() const { return m_view; }
    QLabel *versionLabel() const { return m_version; }
    QLabel *editionLabel() const { return m_edition; }
    QLabel *creditLabel() const { return m_credit; }

    /// The information property list's "NSHumanReadableCopyright"; null when it has none.
    static QString creditString();
    /// The name in bold, " <version>" regular, then " (<build>; <medium build date>)" at the small size.
    static XVAttributedString versionLine(const QString &displayName, const QString &shortVersion,
                                          const QString &buildNumber,
                                          const std::optional<QDateTime> &buildDate);
    /// The running program's line.
    static XVAttributedString versionLine();
    /// Rich text of the runs for a label.
    static QString htmlForAttributedString(const XVAttributedString &text);

private:
    QWidget *makeView();

    QPointer<QWidget> m_view;
    QPointer<QLabel> m_version;
    QPointer<QLabel> m_edition;
    QPointer<QLabel> m_credit;
};
