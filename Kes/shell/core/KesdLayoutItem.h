#pragma once

// A "LayoutItem" row: one action, folder or separator of the user's layout tree. Rows are trashed
// (trashedAt) rather than deleted; deleting a folder row deletes the rows below it.

#include "Platform/store/DecimalNumber.h"
#include "Platform/store/FetchRequest.h"
#include "Platform/store/ManagedObject.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

class KesdLayoutItem : public platform::ManagedObject {
public:
    static QString entityName();
    static platform::FetchRequest fetchRequest();

    QString identifier() const;
    void setIdentifier(const QString &identifier);
    qint32 kind() const;
    void setKind(qint32 kind);
    QString providerIdentifier() const;
    void setProviderIdentifier(const QString &providerIdentifier);
    QString name() const;
    void setName(const QString &name);
    QString icon() const;
    void setIcon(const QString &icon);
    QString color() const;
    void setColor(const QString &color);
    bool enabled() const;
    void setEnabled(bool enabled);
    bool canonical() const;
    void setCanonical(bool canonical);
    QString optionDigest() const;
    void setOptionDigest(const QString &optionDigest);
    qint32 presentationMode() const;
    void setPresentationMode(qint32 presentationMode);
    /// The position among the siblings; the null value when none was given.
    platform::DecimalNumber sortKey() const;
    void setSortKey(const platform::DecimalNumber &sortKey);
    /// When the row was moved to the trash; an invalid date while it is live.
    QDateTime trashedAt() const;
    void setTrashedAt(const QDateTime &trashedAt);

    std::shared_ptr<KesdLayoutItem> parent() const;
    void setParent(const std::shared_ptr<KesdLayoutItem> &parent);
    /// The rows whose parent is this one, unordered.
    QList<std::shared_ptr<KesdLayoutItem>> children() const;
};
