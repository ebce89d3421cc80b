#pragma once

// The one installed implementation of a platform interface: the real one, made on first use, until a
// test installs another (installing none brings the real one back on the next use). Thread-safe. Each
// interface keeps its slot in a leaked static, so threads may use it until the process exits.

#include <functional>
#include <memory>
#include <mutex>

namespace platform {

template <typename Interface> class InstalledInstance {
public:
    using Factory = std::function<std::shared_ptr<Interface>()>;

    explicit InstalledInstance(Factory makeDefault) : m_makeDefault(std::move(makeDefault)) {}

    std::shared_ptr<Interface> get()
    {
        std::lock_guard lock(m_mutex);
        if (!m_instance)
            m_instance = m_makeDefault();
        return m_instance;
    }

    void set(std::shared_ptr<Interface> instance)
    {
        std::lock_guard lock(m_mutex);
        m_instance = std::move(instance);
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<Interface> m_instance;
    Factory m_makeDefault;
};

} // namespace platform
