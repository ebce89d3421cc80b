#pragma once

// Generic-password items of the user's keychain: secrets named by service and account, each in one
// scope (synchronised or local), with a label and UTF-8 data. Linux keeps them in the Secret Service
// (libsecret; gnome-keyring or another keyring daemon) under a schema of our own; tests install the
// in-memory fake. No call ever prompts: a locked keyring answers Locked instead of asking to unlock.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace platform {

class Keychain {
public:
    enum class Status {
        Success,
        NotFound,
        /// The keyring is locked; nothing was read or changed.
        Locked,
        /// No keyring service answers (no Secret Service on the session bus).
        NotAvailable,
        Failed,
    };

    struct Item {
        QString account;
        bool synchronizable = false;
    };

    struct ReadResult {
        Status status = Status::NotFound;
        QByteArray data;
    };

    struct ListResult {
        Status status = Status::NotFound;
        QList<Item> items;
    };

    virtual ~Keychain();

    /// The data of the item (service, account, scope).
    virtual ReadResult find(const QString &service, const QString &account, bool synchronizable) = 0;
    /// Adds the item, replacing one with the same service, account and scope. An empty label is not set.
    virtual Status add(const QString &service, const QString &account, bool synchronizable,
                       const QString &label, const QByteArray &data) = 0;
    /// Changes the data (and the label when not empty) of an existing item; NotFound when there is none.
    virtual Status update(const QString &service, const QString &account, bool synchronizable,
                          const QString &label, const QByteArray &data) = 0;
    /// Removes the item; NotFound when there is none.
    virtual Status remove(const QString &service, const QString &account, bool synchronizable) = 0;
    /// Every item of the service, both scopes (accounts and scopes only, never the data).
    virtual ListResult list(const QString &service) = 0;

    /// The installed keychain; the Secret Service implementation until another is installed. Thread-safe.
    static std::shared_ptr<Keychain> shared();
    /// Installs a keychain (nullptr restores the Secret Service implementation). Thread-safe.
    static void setShared(std::shared_ptr<Keychain> keychain);
};

} // namespace platform
