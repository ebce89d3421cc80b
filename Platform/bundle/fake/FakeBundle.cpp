/*
 * Keeps the dictionary and the folder behind one mutex, so a test may change them while other
 * threads read copies. A scope object swaps the main bundle and puts the former one back.
 */
#include "Platform/bundle/fake/FakeBundle.h"

namespace platform {

FakeBundle::FakeBundle(QVariantMap info, QString resourcePath)
    : m_info(std::move(info)), m_resourcePath(std::move(resourcePath))
{}

QString FakeBundle::resourcePath() const
{
    std::lock_guard lock(m_mutex);
    return m_resourcePath;
}

QVariantMap FakeBundle::infoDictionary() const
{
    std::lock_guard lock(m_mutex);
    return m_info;
}

void FakeBundle::setInfoDictionary(QVariantMap info)
{
    std::lock_guard lock(m_mutex);
    m_info = std::move(info);
}

void FakeBundle::setResourcePath(QString path)
{
    std::lock_guard lock(m_mutex);
    m_resourcePath = std::move(path);
}

ScopedMainBundle::ScopedMainBundle(std::shared_ptr<Bundle> bundle) : m_previous(Bundle::main())
{
    Bundle::setMain(std::move(bundle));
}

ScopedMainBundle::~ScopedMainBundle()
{
    // Scopes must end in the reverse order of their creation, or an outer bundle comes back too
    // early.
    Bundle::setMain(m_previous);
}

} // namespace platform
