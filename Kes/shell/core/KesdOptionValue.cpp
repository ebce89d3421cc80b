/*
 * Maps the properties of a stored option value to named attributes of the managed object. Text and
 * boolean values have separate attributes, and setting one leaves the other and the kind as they
 * were.
 */
#include "Kes/shell/core/KesdOptionValue.h"

QString KesdOptionValue::entityName()
{
    return QStringLiteral("OptionValue");
}

platform::FetchRequest KesdOptionValue::fetchRequest()
{
    return platform::FetchRequest(entityName());
}

QString KesdOptionValue::identifier() const
{
    // The qualification is required: this class's own stringValue() without parameters hides the
    // inherited one that takes an attribute name, so an unqualified call wouldn't compile.
    return ManagedObject::stringValue(QStringLiteral("identifier"));
}

void KesdOptionValue::setIdentifier(const QString &identifier)
{
    setValue(QStringLiteral("identifier"), identifier);
}

QString KesdOptionValue::layoutItemIdentifier() const
{
    return ManagedObject::stringValue(QStringLiteral("layoutItemIdentifier"));
}

void KesdOptionValue::setLayoutItemIdentifier(const QString &layoutItemIdentifier)
{
    setValue(QStringLiteral("layoutItemIdentifier"), layoutItemIdentifier);
}

qint32 KesdOptionValue::kind() const
{
    return int32Value(QStringLiteral("kind"));
}

void KesdOptionValue::setKind(qint32 kind)
{
    setValue(QStringLiteral("kind"), kind);
}

QString KesdOptionValue::stringValue() const
{
    return ManagedObject::stringValue(QStringLiteral("stringValue"));
}

void KesdOptionValue::setStringValue(const QString &stringValue)
{
    setValue(QStringLiteral("stringValue"), stringValue);
}

bool KesdOptionValue::boolValue() const
{
    // Qualified for the same reason, as boolValue() here hides the inherited getter. int32Value
    // and setValue have no namesake in this class and need no prefix.
    return ManagedObject::boolValue(QStringLiteral("boolValue"));
}

void KesdOptionValue::setBoolValue(bool boolValue)
{
    setValue(QStringLiteral("boolValue"), boolValue);
}

QString KesdOptionValue::recordIdentifier() const
{
    return ManagedObject::stringValue(QStringLiteral("recordIdentifier"));
}

void KesdOptionValue::setRecordIdentifier(const QString &recordIdentifier)
{
    setValue(QStringLiteral("recordIdentifier"), recordIdentifier);
}
