#pragma once

// The only code that touches the keychain: generic-password items of secret option values (service
// "com.harrowind.kestrix", account "item#<layout item>#<option>") over platform::Keychain. Reads are
// synchronous and never prompt (a locked keyring reads as no value); asynchronous writes run one at a
// time on one serial queue, so a later value for an account is never overwritten by an earlier one, and
// report on the main queue. Failed writes are shown to the user through the installed presenter, naming
// the call, the status and the account, never the secret.

#include "Platform/foundation/KesError.h"
#include "Platform/keychain/Keychain.h"

#include <QString>
#include <QStringList>

#include <functional>

class KesKeychainHelper {
public:
    KesKeychainHelper() = delete;

    using Completion = std::function<void(bool success, KesErrorPtr error)>;
    /// Shows a modal alert (message, informative text); installed at start-up.
    using AlertPresenter = std::function<void(const QString &message, const QString &informativeText)>;

    static inline const QString kErrorDomain = QStringLiteral("KesKeychainHelper");
    static inline const QString kService = QStringLiteral("com.harrowind.kestrix");
    static inline const QString kLegacyFileService = QStringLiteral("Kestrix Extension");

    static constexpr int kStatusSuccess = 0;
    static constexpr int kStatusItemNotFound = -25300;
    static constexpr int kStatusInteractionNotAllowed = -25308;
    static constexpr int kStatusNotAvailable = -25291;
    static constexpr int kStatusInternal = -2070;
    /// The status code of a platform keychain answer.
    static int statusCode(platform::Keychain::Status status);

    static void setAlertPresenter(AlertPresenter presenter);

    // ---- generic items ----
    /// The item's data as UTF-8 text; null when absent, locked, unreadable, or service/account null.
    static QString genericPasswordForService(const QString &service, const QString &username,
                                             bool dataProtection, bool synchronizable);
    static void addGenericPasswordForService(const QString &service, const QString &username,
                                             const QString &password, bool dataProtection,
                                             bool synchronizable, const QString &label,
                                             Completion completion);
    static void updateGenericPasswordForService(const QString &service, const QString &username,
                                                const QString &password, bool dataProtection,
                                                bool synchronizable, const QString &label,
                                                Completion completion);
    static void removeGenericPasswordForService(const QString &service, const QString &username,
                                                bool dataProtection, bool synchronizable,
                                                Completion completion);
    /// Synchronous; a failure other than not-found is only logged.
    static void quietlyRemoveGenericPasswordForService(const QString &service, const QString &username,
                                                       bool dataProtection, bool synchronizable);
    /// The "Keychain Error" alert for a failed write, asynchronously on the main queue. `data` only
    /// contributes its length.
    static void handleKeychainErrorInfo(const QString &function, int code, bool dataProtection,
                                        bool synchronizable, const QString &service,
                                        const QString &identifier, const QByteArray *data);

    // ---- secret option values ----
    static QString passwordForIdentifier(const QString &identifier, bool synchronizable);
    static QString legacyPasswordForIdentifier(const QString &identifier);
    /// Stores the value, or deletes it (both scopes) when the value is null. Returns at once.
    static void setPassword(const QString &value, const QString &identifier, bool synchronizable,
                            const QString &label, Completion completion);
    /// The same, finished before it returns; a null or empty value deletes.
    static bool setPasswordSynchronously(const QString &value, const QString &identifier, bool synchronizable,
                                         const QString &label);
    /// Deletes every item of the service, both scopes, whose account begins with one of the prefixes.
    /// Never prompts; a locked keyring removes nothing, silently. True when none is left behind (none
    /// was there counts), false when the keyring was locked or a removal failed.
    static bool removePasswordsForIdentifiersWithPrefixes(const QStringList &prefixes);

    /// Waits until every asynchronous write queued so far has run (tests; not on the main thread while
    /// writes still need it).
    static void waitForPendingWritesForTesting();
};
