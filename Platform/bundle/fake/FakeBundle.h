#pragma once

#include "Platform/bundle/Bundle.h"

#include <mutex>

namespace platform {

/// A bundle whose resource folder and information property list a test sets.
class FakeBundle : public Bundle {
public:
    explicit FakeBundle(QVariantMap info = {}, QString resourcePath = {});
    QString resourcePath() const override;
    QVariantMap infoDictionary() const override;
    void setInfoDictionary(QVariantMap info);
    void setResourcePath(QString path);

private:
    mutable std::mutex m_mutex;
    QVariantMap m_info;
    QString m_resourcePath;
};

/// Installs a bundle as the main bundle for the life of the object, then restores the previous one.
class ScopedMainBundle {
public:
    explicit ScopedMainBundle(std::shared_ptr<Bundle> bundle);
    ~ScopedMainBundle();
    ScopedMainBundle(const ScopedMainBundle &) = delete;
    ScopedMainBundle &operator=(const ScopedMainBundle &) = delete;

private:
    std::shared_ptr<Bundle> m_previous;
};

} // namespace platform
