#pragma once

// Something that performs the clipboard commands in the frontmost application: by pressing their keys
// (XVKeyCommander), through its menu items (XVMenuCommander), or as the selection capture's key presser.

#include <QString>

inline const QString XVCommandCut = QStringLiteral("cut");
inline const QString XVCommandCopy = QStringLiteral("copy");
inline const QString XVCommandPaste = QStringLiteral("paste");

class XVCommander {
public:
    virtual ~XVCommander() = default;
    /// Performs the named command ("cut", "copy" or "paste").
    virtual void performCommand(const QString &command) = 0;
    /// Sent before performCommand; does nothing unless the commander needs to get ready.
    virtual void prepareCommand(const QString &command) { (void)command; }
};
