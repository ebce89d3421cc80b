#include "Platform/store/PersistentContainer.h"

#include "Platform/foundation/StringFormat.h"
#include "Platform/notification/NotificationCenter.h"
#include "Platform/store/ObjectContext.h"
#include "Platform/store/PersistentStore.h"
#include "Platform/store/StoreError.h"
#include "Platform/store/StoreMirror.h"
#include "Platform/store/StoreMirrorService.h"
#include "Platform/store/linux/SqlitePersistentStore.h"
#include "Platform/syslog/SystemLog.h"

namespace platform {

namespace {

void logError(const QString &message)
{
    systemLogWrite(QStringLiteral("[ERROR] PersistentContainer: ") + message);
}

} // namespace

const QString PersistentContainer::eventChangedNotification =
    QStringLiteral("KesPersistentContainerEventChanged");
const QString PersistentContainer::eventUserInfoKey = QStringLiteral("event");

PersistentContainer::PersistentContainer(QString name, std::shared_ptr<const StoreModel> model)
    : m_name(std::move(name)), m_model(std::move(model))
{}

PersistentContainer::~PersistentContainer()
{
    removePersistentStores();
}

bool PersistentContainer::loadPersistentStores(KesErrorPtr *error)
{
    if (m_store)
        return true;
    if (!m_model)
        return failStore(error, makeStoreError(StoreErrorCode::InvalidModel,
                                               format("Container %@ has no model.", m_name)));
    if (!m_model->validate(error))
        return false;
    std::shared_ptr<SqlitePersistentStore> store = SqlitePersistentStore::open(m_description, m_model, error);
    if (!store)
        return false;
    m_store = store;
    m_viewContext = ObjectContext::create(m_store, ObjectContext::ConcurrencyType::MainQueue);

    if (m_description.mirrorOptions && !m_description.inMemory) {
        const std::shared_ptr<StoreMirrorService> service = StoreMirrorService::installed();
        if (!service) {
            logError(
                format("Store mirroring is not available on this system; the store at %@ opens without it.",
                       m_description.url));
        } else {
            std::shared_ptr<StoreMirror> mirror = service->makeMirror(*m_description.mirrorOptions);
            KesErrorPtr mirrorError;
            // stop() in removePersistentStores() ends every call of the handler before the container goes.
            const auto handler = [this](const StoreMirrorEvent &event) {
                NotificationCenter::defaultCenter().post(eventChangedNotification, this,
                                                         {{eventUserInfoKey, QVariant::fromValue(event)}});
            };
            if (mirror && mirror->start(m_description, m_model, handler, &mirrorError))
                m_mirror = std::move(mirror);
            else
                logError(
                    format("Failed to start mirroring the store at %@: %@", m_description.url, mirrorError));
        }
    }
    return true;
}

std::shared_ptr<ObjectContext> PersistentContainer::newBackgroundContext() const
{
    return m_store ? ObjectContext::create(m_store, ObjectContext::ConcurrencyType::PrivateQueue) : nullptr;
}

std::optional<StoreMirror::Origin>
PersistentContainer::mirrorOriginOfObject(const QString &entityName, const QString &globalIdentifier) const
{
    return m_mirror ? m_mirror->originOfObject(entityName, globalIdentifier) : std::nullopt;
}

void PersistentContainer::removePersistentStores()
{
    if (m_mirror) {
        m_mirror->stop();
        m_mirror.reset();
    }
    if (m_store) {
        m_store->close();
        m_store.reset();
    }
}

bool PersistentContainer::destroyPersistentStore(const QUrl &url, KesErrorPtr *error)
{
    return SqlitePersistentStore::destroyStore(url.toLocalFile(), error);
}

} // namespace platform
