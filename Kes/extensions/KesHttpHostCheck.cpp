/*
 * Decides from the URL's host text alone, with no name lookup, whether a request names this
 * machine: localhost, a loopback literal or one of the addresses stored at construction.
 */
#include "Kes/extensions/KesHttpHostCheck.h"

#include <QNetworkInterface>

#include <utility>

KesHttpHostCheck::KesHttpHostCheck(QList<QHostAddress> ownAddresses) : m_ownAddresses(std::move(ownAddresses))
{}

KesHttpHostCheck KesHttpHostCheck::forInterfaces(bool allInterfaces)
{
    if (!allInterfaces)
        return KesHttpHostCheck();
    // The list is a snapshot: an address the machine gains later is refused until a new check is
    // built.
    return KesHttpHostCheck(QNetworkInterface::allAddresses());
}

bool KesHttpHostCheck::allows(const QString &host) const
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Only a literal address parses; a name such as "127.0.0.1.example.com" does not.
    const QHostAddress address(host);
    if (address.isNull())
        return false;
    if (address.isLoopback())
        return true;
    for (const QHostAddress &own : m_ownAddresses) {
        if (address.isEqual(own, QHostAddress::TolerantConversion))
            return true;
    }
    return false;
}
