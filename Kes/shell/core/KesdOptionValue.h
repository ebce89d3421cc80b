#pragma once

// An "OptionValue" row: one stored value (or tombstone) of an action's option. Rows are only added;
// the greatest record identifier of an action and option is its current value. It names its layout
// item by identifier, not by relationship, so values arriving before their action do not dangle.

#include "Platform/store/FetchRequest.h"
#include "Platform/store/ManagedObject.h"

#include <QString>

class KesdOptionValue : public platform::ManagedObject {
public:
    static QString entityName();
    static platform::FetchRequest fetchRequest();

    QString identifier() const;
    void setIdentifier(const QString &identifier);
    QString layoutItemIdentifier() const;
    void setLayoutItemIdentifier(const QString &layoutItemIdentifier);
    qint32 kind() const;
    void setKind(qint32 kind);
    QString stringValue() const;
    void setStringValue(const QString &stringValue);
    bool boolValue() const;
    void setBoolValue(bool boolValue);
    QString recordIdentifier() const;
    void setRecordIdentifier(const QString &recordIdentifier);
};
