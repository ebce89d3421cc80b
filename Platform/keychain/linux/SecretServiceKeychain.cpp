#include "Platform/keychain/linux/SecretServiceKeychain.h"

// GLib has struct members named "signals", a word Qt defines as a macro.
#undef signals
#include <gio/gio.h>
#include <libsecret/secret.h>

#include <memory>

namespace platform {

namespace {

const SecretSchema *schema()
{
    static const SecretSchema kSchema = {
        "com.harrowind.kestrix.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"synchronizable", SECRET_SCHEMA_ATTRIBUTE_BOOLEAN},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &kSchema;
}

struct GObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using CollectionPtr = std::unique_ptr<SecretCollection, GObjectUnref>;

struct HashUnref {
    void operator()(GHashTable *table) const
    {
        if (table)
            g_hash_table_unref(table);
    }
};
using AttributesPtr = std::unique_ptr<GHashTable, HashUnref>;

struct ErrorFree {
    void operator()(GError *error) const
    {
        if (error)
            g_error_free(error);
    }
};

/// The items of one search, released together.
struct ItemList {
    GList *items = nullptr;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
    bool empty() const { return items == nullptr; }
};

Keychain::Status statusOf(const GError *error)
{
    if (!error)
        return Keychain::Status::Failed;
    if (error->domain == SECRET_ERROR) {
        if (error->code == SECRET_ERROR_IS_LOCKED)
            return Keychain::Status::Locked;
        if (error->code == SECRET_ERROR_NO_SUCH_OBJECT)
            return Keychain::Status::NotFound;
    }
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR)
        return Keychain::Status::NotAvailable;
    return Keychain::Status::Failed;
}

std::unique_ptr<GError, ErrorFree> takeError(GError *error)
{
    return std::unique_ptr<GError, ErrorFree>(error);
}

ServicePtr openService(Keychain::Status *status)
{
    GError *raw = nullptr;
    ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
    auto error = takeError(raw);
    if (!service)
        *status = Keychain::Status::NotAvailable;
    return service;
}

AttributesPtr attributes(const QString &service, const QString *account, const bool *synchronizable)
{
    GHashTable *table = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
    g_hash_table_insert(table, const_cast<char *>("service"), g_strdup(service.toUtf8().constData()));
    if (account)
        g_hash_table_insert(table, const_cast<char *>("account"), g_strdup(account->toUtf8().constData()));
    if (synchronizable)
        g_hash_table_insert(table, const_cast<char *>("synchronizable"),
                            g_strdup(*synchronizable ? "true" : "false"));
    return AttributesPtr(table);
}

/// The items that match, never unlocking; *status is set on failure.
bool search(SecretService *service, GHashTable *attrs, int flags, ItemList *out, Keychain::Status *status)
{
    GError *raw = nullptr;
    out->items = secret_service_search_sync(service, schema(), attrs, static_cast<SecretSearchFlags>(flags),
                                            nullptr, &raw);
    auto error = takeError(raw);
    if (error) {
        *status = statusOf(error.get());
        return false;
    }
    return true;
}

/// Whether an item of the list is locked. The items' cached "Locked" property may predate a lock that
/// happened since, so an item searched with its secret counts as locked when the secret did not load.
bool anyLocked(const ItemList &list)
{
    for (GList *it = list.items; it; it = it->next) {
        SecretItem *item = SECRET_ITEM(it->data);
        if (secret_item_get_locked(item))
            return true;
        SecretValue *value = secret_item_get_secret(item);
        if (!value)
            return true;
        secret_value_unref(value);
    }
    return false;
}

SecretValue *valueOf(const QByteArray &data)
{
    return secret_value_new(data.constData(), data.size(), "text/plain");
}

} // namespace

Keychain::ReadResult SecretServiceKeychain::find(const QString &service, const QString &account,
                                                 bool synchronizable)
{
    Status status = Status::Failed;
    ServicePtr secretService = openService(&status);
    if (!secretService)
        return {status, {}};
    AttributesPtr attrs = attributes(service, &account, &synchronizable);
    ItemList items;
    if (!search(secretService.get(), attrs.get(), SECRET_SEARCH_LOAD_SECRETS, &items, &status))
        return {status, {}};
    if (items.empty())
        return {Status::NotFound, {}};
    SecretItem *item = SECRET_ITEM(items.items->data);
    if (anyLocked(items))
        return {Status::Locked, {}};
    SecretValue *value = secret_item_get_secret(item);
    if (!value)
        return {Status::Locked, {}};
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    QByteArray data(bytes, qsizetype(length));
    secret_value_unref(value);
    return {Status::Success, data};
}

Keychain::Status SecretServiceKeychain::add(const QString &service, const QString &account,
                                            bool synchronizable, const QString &label, const QByteArray &data)
{
    Status status = Status::Failed;
    ServicePtr secretService = openService(&status);
    if (!secretService)
        return status;
    GError *raw = nullptr;
    CollectionPtr collection(secret_collection_for_alias_sync(secretService.get(), SECRET_COLLECTION_DEFAULT,
                                                              SECRET_COLLECTION_NONE, nullptr, &raw));
    auto error = takeError(raw);
    if (error)
        return statusOf(error.get());
    // No default keyring yet: making one would prompt for its password.
    if (!collection || secret_collection_get_locked(collection.get()))
        return Status::Locked;
    AttributesPtr attrs = attributes(service, &account, &synchronizable);
    SecretValue *value = valueOf(data);
    const QByteArray itemLabel = (label.isEmpty() ? account : label).toUtf8();
    SecretItem *item = secret_item_create_sync(collection.get(), schema(), attrs.get(), itemLabel.constData(),
                                               value, SECRET_ITEM_CREATE_REPLACE, nullptr, &raw);
    secret_value_unref(value);
    error = takeError(raw);
    if (item)
        g_object_unref(item);
    return error ? statusOf(error.get()) : Status::Success;
}

Keychain::Status SecretServiceKeychain::update(const QString &service, const QString &account,
                                               bool synchronizable, const QString &label,
                                               const QByteArray &data)
{
    Status status = Status::Failed;
    ServicePtr secretService = openService(&status);
    if (!secretService)
        return status;
    AttributesPtr attrs = attributes(service, &account, &synchronizable);
    ItemList items;
    if (!search(secretService.get(), attrs.get(), SECRET_SEARCH_LOAD_SECRETS, &items, &status))
        return status;
    if (items.empty())
        return Status::NotFound;
    if (anyLocked(items))
        return Status::Locked;
    SecretItem *item = SECRET_ITEM(items.items->data);
    GError *raw = nullptr;
    SecretValue *value = valueOf(data);
    const bool stored = secret_item_set_secret_sync(item, value, nullptr, &raw);
    secret_value_unref(value);
    auto error = takeError(raw);
    if (!stored)
        return statusOf(error.get());
    if (!label.isEmpty() && !secret_item_set_label_sync(item, label.toUtf8().constData(), nullptr, &raw)) {
        error = takeError(raw);
        return statusOf(error.get());
    }
    return Status::Success;
}

Keychain::Status SecretServiceKeychain::remove(const QString &service, const QString &account,
                                               bool synchronizable)
{
    Status status = Status::Failed;
    ServicePtr secretService = openService(&status);
    if (!secretService)
        return status;
    AttributesPtr attrs = attributes(service, &account, &synchronizable);
    ItemList items;
    if (!search(secretService.get(), attrs.get(), SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS, &items,
                &status))
        return status;
    if (items.empty())
        return Status::NotFound;
    if (anyLocked(items))
        return Status::Locked;
    for (GList *it = items.items; it; it = it->next) {
        GError *raw = nullptr;
        if (!secret_item_delete_sync(SECRET_ITEM(it->data), nullptr, &raw)) {
            auto error = takeError(raw);
            return statusOf(error.get());
        }
    }
    return Status::Success;
}

Keychain::ListResult SecretServiceKeychain::list(const QString &service)
{
    Status status = Status::Failed;
    ServicePtr secretService = openService(&status);
    if (!secretService)
        return {status, {}};
    AttributesPtr attrs = attributes(service, nullptr, nullptr);
    ItemList items;
    if (!search(secretService.get(), attrs.get(), SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS, &items,
                &status))
        return {status, {}};
    if (items.empty())
        return {Status::NotFound, {}};
    if (anyLocked(items))
        return {Status::Locked, {}};
    ListResult result{Status::Success, {}};
    for (GList *it = items.items; it; it = it->next) {
        AttributesPtr itemAttributes(secret_item_get_attributes(SECRET_ITEM(it->data)));
        if (!itemAttributes)
            continue;
        const auto *accountValue =
            static_cast<const char *>(g_hash_table_lookup(itemAttributes.get(), "account"));
        const auto *syncValue =
            static_cast<const char *>(g_hash_table_lookup(itemAttributes.get(), "synchronizable"));
        if (!accountValue)
            continue;
        result.items.append({QString::fromUtf8(accountValue), syncValue && qstrcmp(syncValue, "true") == 0});
    }
    return result;
}

} // namespace platform
