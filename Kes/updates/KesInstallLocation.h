#pragma once

// Where the running program is installed and what may be done to it. A program folder the user owns
// (the user owns it and can write it and the folder it sits in) is replaced by exchanging it with a new tree
// staged beside it, on the same filesystem; a program that the system's package manager or a sandbox owns is
// never written: its updates are informational. Staging folders are named ".<prefix name>.update-*"
// beside the prefix; the old tree stays there after the exchange until the next start removes it.

#include "Platform/foundation/KesError.h"

#include <QString>

class KesInstallLocation {
public:
    enum class Mode { Swappable, Informational };

    explicit KesInstallLocation(QString prefix);

    /// The running executable's folder's parent (the executable is <prefix>/bin/Kestrix).
    static QString runningPrefix();

    const QString &prefix() const { return m_prefix; }
    /// Informational inside a sandbox (a sandbox marker file exists or SNAP is set), when the prefix or
    /// its parent is not writable, or when someone else owns the prefix.
    Mode mode(const QString &sandboxMarkerPath = QStringLiteral("/.flatpak-info")) const;
    /// A new private (0700) staging folder beside the prefix; empty with the error when it cannot be made.
    QString makeStagingFolder(KesErrorPtr *error = nullptr) const;
    /// Exchanges the staged tree with the prefix in one step, so that no moment sees neither.
    bool exchange(const QString &stagedTree, KesErrorPtr *error = nullptr) const;
    /// Removes staging folders left by earlier runs.
    void removeLeftoverStagingFolders() const;
    static bool removeTree(const QString &path);

private:
    QString stagingPrefix() const;
    QString m_prefix;
};
