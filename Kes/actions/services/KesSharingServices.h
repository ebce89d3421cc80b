#pragma once

// The system's sharing services (send to a messaging or mail program and the like), as the share bridge
// finds them. Linux has none: the installed default says so, and tests install their own to drive the
// bridge's success paths.

#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class KesSharingServices {
public:
    class Service {
    public:
        virtual ~Service();
        /// Items are texts and URLs (QUrl).
        virtual bool canPerformWithItems(const QVariantList &items) const = 0;
        /// Main thread. The completion once: nothing on success, else the error text (empty when the
        /// service gave none) and whether the user cancelled.
        virtual void
        performWithItems(const QVariantList &items,
                         std::function<void(std::optional<QString> error, bool cancelled)> completion) = 0;
    };
    using ServicePtr = std::shared_ptr<Service>;

    virtual ~KesSharingServices();
    /// Whether the system shares at all; false for the default on Linux.
    virtual bool isAvailable() const = 0;
    virtual ServicePtr serviceNamed(const QString &name) const = 0;
    /// The service that composes a message, for the names that mean it; null when there is none.
    virtual ServicePtr composeMessageService() const = 0;

    /// The installed services (the unavailable default until another is installed). Any thread.
    static std::shared_ptr<KesSharingServices> shared();
    /// Null brings the default back.
    static void setShared(std::shared_ptr<KesSharingServices> services);
};
