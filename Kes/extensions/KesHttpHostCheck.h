#pragma once

// Which hosts a request to the local HTTP server may name. A web page can make its own host name resolve
// to 127.0.0.1 (DNS rebinding) and so reach the server from the browser with the page's host in the URL;
// requiring the URL to name this machine by a loopback name shuts that door. With the setting
// HttpServerAllInterfaces the server also listens on the network, and then this machine's own addresses
// count too.

#include <QHostAddress>
#include <QList>
#include <QString>

class KesHttpHostCheck {
public:
    /// Only "localhost" and loopback addresses.
    KesHttpHostCheck() = default;
    /// Also the given addresses of this machine.
    explicit KesHttpHostCheck(QList<QHostAddress> ownAddresses);

    /// With allInterfaces, every address of this machine's network interfaces; else loopback only.
    static KesHttpHostCheck forInterfaces(bool allInterfaces);

    /// host: a URL's host as QUrl gives it (lower case, an IPv6 address without brackets).
    bool allows(const QString &host) const;

private:
    QList<QHostAddress> m_ownAddresses;
};
