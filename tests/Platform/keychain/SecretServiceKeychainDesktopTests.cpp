// The keychain in the test desktop's Secret Service (gnome-keyring, unlocked "login" keyring): items by
// service, account and scope, labels, listing, and a locked keyring that answers without prompting.

#include "Platform/keychain/linux/SecretServiceKeychain.h"
#include "support/TestSupport.h"

#include <QUuid>

// GLib has struct members named "signals", a word Qt defines as a macro.
#undef signals
#include <libsecret/secret.h>

#include <gtest/gtest.h>

namespace {

using Status = platform::Keychain::Status;

// Unlocks a collection without a prompt. It opens a session with the Secret Service, wraps the
// password as a secret of that session and passes both to gnome-keyring's own interface. A session
// belongs to the connection that opened it, so both calls go over the same bus. Returns false if
// there is no bus or either call fails.
bool unlockWithPassword(const std::string &collectionPath, const QByteArray &password)
{
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return false;
    GError *error = nullptr;
    // The "plain" algorithm needs no key exchange, so its input is an empty string. The reply
    // holds the algorithm's output and the object path of the new session.
    GVariant *opened = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
        "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!opened) {
        g_clear_error(&error);
        g_object_unref(bus);
        return false;
    }
    const char *session = nullptr;
    GVariant *output = nullptr;
    // "&o" lends a pointer into the reply instead of copying, so opened has to live until the
    // secret is built. "v" hands out a new reference, which is why output is released separately.
    g_variant_get(opened, "(v&o)", &output, &session);
    // The four parts are the session path, the algorithm's parameters (empty for "plain"), the
    // value and its content type.
    GVariant *secret = g_variant_new(
        "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.constData(), gsize(password.size()), 1),
        "text/plain");
    // The new variants start with floating references that the enclosing tuple and the call take
    // over, so secret is not released here.
    GVariant *unlocked = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
        g_variant_new("(o@(oayays))", collectionPath.c_str(), secret), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, &error);
    const bool ok = unlocked != nullptr;
    if (unlocked)
        g_variant_unref(unlocked);
    g_clear_error(&error);
    g_variant_unref(output);
    g_variant_unref(opened);
    // g_bus_get_sync() hands out a connection shared by the process; this drops only our reference
    // to it.
    g_object_unref(bus);
    return ok;
}

class SecretServiceKeychainTest : public ::testing::Test {
protected:
    // Each test has a service of its own, so runs never see each other's items.
    QString m_service = QStringLiteral("test.kestrix.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    platform::SecretServiceKeychain m_keychain;
};

// The boolean is the item's scope. One service and account can hold two items, one synchronizable
// and one local, and changing or removing one must leave the other as it was.
TEST_F(SecretServiceKeychainTest, StoresItemsPerScope)
{
    // The service name is new, so anything but NotFound means the keyring cannot be used and the
    // remaining steps would tell nothing.
    ASSERT_EQ(m_keychain.find(m_service, "item#L1#key", true).status, Status::NotFound)
        << "no Secret Service in this desktop?";
    EXPECT_EQ(m_keychain.add(m_service, "item#L1#key", true, "Kestrix: com.example", "first"),
              Status::Success);
    EXPECT_EQ(m_keychain.add(m_service, "item#L1#key", false, "Kestrix: com.example", "local"),
              Status::Success);

    const platform::Keychain::ReadResult synced = m_keychain.find(m_service, "item#L1#key", true);
    EXPECT_EQ(synced.status, Status::Success);
    EXPECT_EQ(synced.data, QByteArray("first"));
    EXPECT_EQ(m_keychain.find(m_service, "item#L1#key", false).data, QByteArray("local"));

    // Replaces the secret without giving a label. The value holds a two-byte UTF-8 character, so a
    // conversion on the way would show in the comparison below.
    EXPECT_EQ(m_keychain.update(m_service, "item#L1#key", true, QString(), QByteArray("sec\xc3\xa9nd")),
              Status::Success);
    EXPECT_EQ(m_keychain.find(m_service, "item#L1#key", true).data, QByteArray("sec\xc3\xa9nd"));
    // This account was never added: update() reports that and does not create the item.
    EXPECT_EQ(m_keychain.update(m_service, "item#L9#key", true, QString(), "x"), Status::NotFound);
    // Adding again replaces rather than duplicating.
    EXPECT_EQ(m_keychain.add(m_service, "item#L1#key", true, "Kestrix", "third"), Status::Success);
    // The account differs from "item#L1#key" by one digit, so a lookup by prefix or pattern would
    // mix the two up.
    EXPECT_EQ(m_keychain.add(m_service, "item#L10#key", true, "Kestrix", "other"), Status::Success);

    const platform::Keychain::ListResult listed = m_keychain.list(m_service);
    ASSERT_EQ(listed.status, Status::Success);
    QStringList accounts;
    for (const platform::Keychain::Item &item : listed.items)
        accounts.append(item.account + (item.synchronizable ? " sync" : " local"));
    // Sorting makes the comparison independent of the order in which the service lists items. '#'
    // sorts before '0', so L1 comes ahead of L10.
    accounts.sort();
    EXPECT_EQ(accounts, (QStringList{"item#L1#key local", "item#L1#key sync", "item#L10#key sync"}));

    EXPECT_EQ(m_keychain.remove(m_service, "item#L1#key", true), Status::Success);
    EXPECT_EQ(m_keychain.remove(m_service, "item#L1#key", true), Status::NotFound);
    EXPECT_EQ(m_keychain.find(m_service, "item#L1#key", false).data, QByteArray("local"));
    EXPECT_EQ(m_keychain.remove(m_service, "item#L1#key", false), Status::Success);
    EXPECT_EQ(m_keychain.remove(m_service, "item#L10#key", true), Status::Success);
    // With its last item gone the service lists as NotFound, not as Success with an empty list.
    EXPECT_EQ(m_keychain.list(m_service).status, Status::NotFound);
}

// Stores an item while the keyring is open, locks the default collection through libsecret and
// expects every operation to answer Locked. The keyring is opened again at the end, both to remove
// the item and because other tests use the same one.
TEST_F(SecretServiceKeychainTest, ALockedKeyringAnswersLockedWithoutPrompting)
{
    ASSERT_EQ(m_keychain.add(m_service, "item#L1#key", true, "Kestrix", "value"), Status::Success);
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, nullptr);
    ASSERT_TRUE(service);
    SecretCollection *collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, nullptr, nullptr);
    ASSERT_TRUE(collection);
    GList *objects = g_list_append(nullptr, collection);
    // Returns how many objects were locked, so 0 would mean that the checks below run against an
    // open keyring.
    ASSERT_GE(secret_service_lock_sync(service, objects, nullptr, nullptr, nullptr), 1);
    // Frees the list's nodes only; collection is still needed for its path.
    g_list_free(objects);

    // Each of these would prompt for the keyring password if it tried to unlock.
    EXPECT_EQ(m_keychain.find(m_service, "item#L1#key", true).status, Status::Locked);
    EXPECT_EQ(m_keychain.add(m_service, "item#L2#key", true, "Kestrix", "new"), Status::Locked);
    EXPECT_EQ(m_keychain.update(m_service, "item#L1#key", true, "Kestrix", "new"), Status::Locked);
    EXPECT_EQ(m_keychain.remove(m_service, "item#L1#key", true), Status::Locked);
    EXPECT_EQ(m_keychain.list(m_service).status, Status::Locked);

    // Unlocking through the Secret Service would prompt; gnome-keyring's own interface takes the
    // desktop's test password instead, over a plain session of one connection.
    const std::string path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection));
    // The path was copied into a std::string first, because the proxy owns the text it returned.
    g_object_unref(collection);
    g_object_unref(service);
    ASSERT_TRUE(unlockWithPassword(path, qgetenv("KES_TEST_KEYRING_PASSWORD")));
    EXPECT_EQ(m_keychain.find(m_service, "item#L1#key", true).status, Status::Success);
    // Removal has to wait until now, since a locked keyring refuses it.
    EXPECT_EQ(m_keychain.remove(m_service, "item#L1#key", true), Status::Success);
}

} // namespace
