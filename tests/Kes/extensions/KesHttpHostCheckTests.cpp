/*
 * Checks which host names a request may carry: names of this machine pass, names that merely
 * resolve to it do not. The table test puts each host to two checkers, one built without addresses
 * and one given two of its own. The second test takes its addresses from the machine's real
 * network interfaces.
 */
#include "Kes/extensions/KesHttpHostCheck.h"

#include <QNetworkInterface>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(KesHttpHostCheck, AllowsOnlyNamesOfThisMachine)
{
    const KesHttpHostCheck loopbackOnly;
    const KesHttpHostCheck withOwn(
        {QHostAddress(QStringLiteral("192.168.7.20")), QHostAddress(QStringLiteral("fd00::20"))});
    struct Case {
        const char *host;
        bool loopbackOnly;
        bool withOwnAddresses;
    };
    const std::vector<Case> cases = {
        {"localhost", true, true},
        {"LocalHost", true, true},
        {"127.0.0.1", true, true},
        {"127.8.9.10", true, true},
        {"::1", true, true},
        {"192.168.7.20", false, true},
        {"fd00::20", false, true},
        {"192.168.7.21", false, false},
        // Names that a page can point at 127.0.0.1 itself.
        {"evil.example", false, false},
        {"localhost.evil.example", false, false},
        {"127.0.0.1.evil.example", false, false},
        {"sub.localhost", false, false},
        {"", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(loopbackOnly.allows(QString::fromLatin1(c.host)), c.loopbackOnly);
        EXPECT_EQ(withOwn.allows(QString::fromLatin1(c.host)), c.withOwnAddresses);
    }
}

TEST(KesHttpHostCheck, AllInterfacesAllowTheMachinesOwnAddresses)
{
    EXPECT_FALSE(KesHttpHostCheck::forInterfaces(false).allows(QStringLiteral("192.0.2.1")));
    // Every address the machine reports is allowed with all interfaces; a loopback-only machine has no other.
    const KesHttpHostCheck all = KesHttpHostCheck::forInterfaces(true);
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        // toString() adds the scope to a link-local address, as in fe80::1%eth0, and this test
        // makes no claim about that form.
        if (address.scopeId().isEmpty()) {
            EXPECT_TRUE(all.allows(address.toString())) << address.toString().toStdString();
        }
    }
}

} // namespace
