#pragma once

// What a configuration file would change, compared section by section with the configuration in use: in
// plain words for the question asked before it is applied, and the changes a file may never make. A file
// can arrive from anywhere (a browser opens a downloaded one by its type), so it may not remove or alter
// a Policy rule, take items from a list a rule names, or move a service address; the user can still do
// all of that in the settings file. Pure functions over configuration dictionaries; any thread.

#include <QString>
#include <QStringList>
#include <QVariantMap>

class KesConfigChanges {
public:
    KesConfigChanges() = delete;

    /// One sentence per changed entry, in section and key order; empty when nothing changes.
    static QStringList describe(const QVariantMap &current, const QVariantMap &proposed);

    /// Why a file may not make the change from `current` (and the bundled `shipped`) to `proposed`, one
    /// message per refused change; empty when the file may apply it.
    static QStringList refusals(const QVariantMap &shipped, const QVariantMap &current,
                                const QVariantMap &proposed);
};
