#include "Platform/store/PersistentStore.h"

namespace platform {

const QString PersistentStore::remoteChangeNotification = QStringLiteral("KesPersistentStoreRemoteChange");
const QString PersistentStore::didCommitNotification = QStringLiteral("KesPersistentStoreDidCommit");
const QString PersistentStore::storeURLKey = QStringLiteral("storeURL");
const QString PersistentStore::historyTokenKey = QStringLiteral("historyToken");
const QString PersistentStore::contextIdentifierKey = QStringLiteral("contextIdentifier");

const QString PersistentStore::schemaVersionMetadataKey = QStringLiteral("KesStoreSchemaVersion");
const QString PersistentStore::storeIdentifierMetadataKey = QStringLiteral("KesStoreIdentifier");
const QString PersistentStore::modelNameMetadataKey = QStringLiteral("KesStoreModelName");

PersistentStore::~PersistentStore() = default;

} // namespace platform
