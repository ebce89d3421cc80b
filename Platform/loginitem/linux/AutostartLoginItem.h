#pragma once

// The login item as an XDG autostart entry. The entry is written whole or not at all (a temporary file
// renamed into place), and its Exec line quotes the executable's path as the desktop-entry rules ask, so
// a path with spaces, quotes, '%' or '$' starts exactly that file.

#include "Platform/loginitem/LoginItemService.h"

#include <QString>

namespace platform {

class AutostartLoginItem final : public LoginItemService {
public:
    AutostartLoginItem(QString identifier, QString name, QString executablePath);

    bool isEnabled() override;
    bool registerItem(KesErrorPtr *error) override;
    bool unregisterItem(KesErrorPtr *error) override;

    /// $XDG_CONFIG_HOME/autostart/<identifier>.desktop (~/.config when the variable is unset).
    QString entryPath() const;
    /// One Exec argument, quoted when it holds a reserved character, then escaped as a string value.
    static QString execArgument(const QString &argument);
    /// A string value with backslash, newline, tab and carriage return escaped.
    static QString escapeValue(const QString &value);

private:
    QString m_identifier;
    QString m_name;
    QString m_executablePath;
};

} // namespace platform
