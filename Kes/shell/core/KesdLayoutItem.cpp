/*
 * Maps the properties of a layout row to named attributes of the managed object, which holds the
 * values; the class has no fields of its own. Each getter and its setter must use the same
 * attribute name, since a mismatch would still compile. The setters are independent of each other,
 * so code that changes related properties has to set each one itself.
 */
#include "Kes/shell/core/KesdLayoutItem.h"

QString KesdLayoutItem::entityName()
{
    return QStringLiteral("LayoutItem");
}

platform::FetchRequest KesdLayoutItem::fetchRequest()
{
    return platform::FetchRequest(entityName());
}

QString KesdLayoutItem::identifier() const
{
    return stringValue(QStringLiteral("identifier"));
}

void KesdLayoutItem::setIdentifier(const QString &identifier)
{
    setValue(QStringLiteral("identifier"), identifier);
}

qint32 KesdLayoutItem::kind() const
{
    return int32Value(QStringLiteral("kind"));
}

// Stored as a plain integer without a range check, as is the presentation mode, so callers must
// pass a meaningful value.
void KesdLayoutItem::setKind(qint32 kind)
{
    setValue(QStringLiteral("kind"), kind);
}

QString KesdLayoutItem::providerIdentifier() const
{
    return stringValue(QStringLiteral("providerIdentifier"));
}

void KesdLayoutItem::setProviderIdentifier(const QString &providerIdentifier)
{
    setValue(QStringLiteral("providerIdentifier"), providerIdentifier);
}

QString KesdLayoutItem::name() const
{
    return stringValue(QStringLiteral("name"));
}

void KesdLayoutItem::setName(const QString &name)
{
    setValue(QStringLiteral("name"), name);
}

QString KesdLayoutItem::icon() const
{
    return stringValue(QStringLiteral("icon"));
}

void KesdLayoutItem::setIcon(const QString &icon)
{
    setValue(QStringLiteral("icon"), icon);
}

QString KesdLayoutItem::color() const
{
    return stringValue(QStringLiteral("color"));
}

void KesdLayoutItem::setColor(const QString &color)
{
    setValue(QStringLiteral("color"), color);
}

bool KesdLayoutItem::enabled() const
{
    return boolValue(QStringLiteral("enabled"));
}

void KesdLayoutItem::setEnabled(bool enabled)
{
    setValue(QStringLiteral("enabled"), enabled);
}

bool KesdLayoutItem::canonical() const
{
    return boolValue(QStringLiteral("canonical"));
}

void KesdLayoutItem::setCanonical(bool canonical)
{
    setValue(QStringLiteral("canonical"), canonical);
}

QString KesdLayoutItem::optionDigest() const
{
    return stringValue(QStringLiteral("optionDigest"));
}

// Records the digest it is given; nothing here recomputes it when options change.
void KesdLayoutItem::setOptionDigest(const QString &optionDigest)
{
    setValue(QStringLiteral("optionDigest"), optionDigest);
}

qint32 KesdLayoutItem::presentationMode() const
{
    return int32Value(QStringLiteral("presentationMode"));
}

void KesdLayoutItem::setPresentationMode(qint32 presentationMode)
{
    setValue(QStringLiteral("presentationMode"), presentationMode);
}

platform::DecimalNumber KesdLayoutItem::sortKey() const
{
    return decimalValue(QStringLiteral("sortKey"));
}

// DecimalNumber isn't one of QVariant's built-in types, so fromValue has to wrap it. Siblings are
// not renumbered.
void KesdLayoutItem::setSortKey(const platform::DecimalNumber &sortKey)
{
    setValue(QStringLiteral("sortKey"), QVariant::fromValue(sortKey));
}

QDateTime KesdLayoutItem::trashedAt() const
{
    return dateValue(QStringLiteral("trashedAt"));
}

// Passing an invalid date marks the row as live again. Only this row is changed, not its children.
void KesdLayoutItem::setTrashedAt(const QDateTime &trashedAt)
{
    setValue(QStringLiteral("trashedAt"), trashedAt);
}

std::shared_ptr<KesdLayoutItem> KesdLayoutItem::parent() const
{
    return relatedObject<KesdLayoutItem>(QStringLiteral("parent"));
}

void KesdLayoutItem::setParent(const std::shared_ptr<KesdLayoutItem> &parent)
{
    setObject(QStringLiteral("parent"), parent);
}

// There is no matching setter: a row is moved by calling setParent() on the child. Callers that
// need an order must sort by sortKey().
QList<std::shared_ptr<KesdLayoutItem>> KesdLayoutItem::children() const
{
    return relatedObjects<KesdLayoutItem>(QStringLiteral("children"));
}
