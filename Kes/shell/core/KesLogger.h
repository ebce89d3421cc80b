#pragma once

// Diagnostic values of one unit of work (a click sequence, a selection event, a pipeline stage), written
// as one multi-line entry into the in-memory log when the stage flushes:
//
//   Stage:
//      key: value            (keys in ascending character order)
//   * fail reason (fail object)
//
// Private strings (selected text and the like) are recorded as their length unless the setting
// LogPrivateStrings is on. Recording may happen on any thread (each logger has its own lock); the text is
// built and handed to the sink outside the lock.

#include "Kes/shell/core/KesLogDescribable.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class XVLogger;

/// The setting that lets private strings into the log.
inline const QString KesLogPrivateStringsKey = QStringLiteral("LogPrivateStrings");

class KesLogger {
public:
    /// The shared logger; the first call makes the sink and then the shared logger.
    static std::shared_ptr<KesLogger> startLogging();
    /// A new, empty logger (after making sure startLogging() has run).
    static std::shared_ptr<KesLogger> scopedLogger();
    /// The in-memory log every entry goes to.
    static std::shared_ptr<XVLogger> sink();

    /// One line: every newline replaced by "…", then cut to 140 characters followed by "…".
    static QString sanitizeString(const QString &text);
    /// The first eight bytes, each as " 0x%04x".
    static QString sanitizeData(const QByteArray &data);
    /// The texts as a compressed list: runs of equal neighbours become "text×count".
    static QString buildList(const QStringList &texts, const QString &separator);
    /// The text a fail value prints as: a list compressed with ":", a string as it is, another value its
    /// description; none for no value.
    static std::optional<QString> failureObjectString(const QVariant &object);
    /// A value's text in an entry: numbers in decimal, points "{x, y}", rectangles "{{x, y}, {w, h}}".
    static QString describeValue(const QVariant &value);

    /// Records the value under the key (a later value replaces an earlier one); a null key or an invalid
    /// value records nothing.
    void logObject(const QVariant &value, const QString &key);
    void logBool(bool value, const QString &key);
    /// "yes" when set; nothing at all otherwise.
    void logIfYes(bool value, const QString &key);
    void logSignedInteger(qint64 value, const QString &key);
    void logUnsignedInteger(quint64 value, const QString &key);
    void logDouble(double value, const QString &key);
    /// Whole milliseconds.
    void logNanoseconds(quint64 nanoseconds, const QString &key);
    template <typename Collection> void logCount(const Collection &collection, const QString &key)
    {
        logUnsignedInteger(static_cast<quint64>(collection.size()), key);
    }
    void logPoint(const QPointF &point, const QString &key);
    void logRect(const QRectF &rect, const QString &key);
    /// Strings only (other values record nothing): "<empty string>", or the sanitised text.
    void logString(const QVariant &value, const QString &key);
    /// As logString(), but "<string of length N>" unless private strings are allowed.
    void logPrivateString(const QVariant &value, const QString &key);
    void logData(const QVariant &value, const QString &key);
    void logPrivateData(const QVariant &value, const QString &key);
    /// "0x" and 16 lower-case hexadecimal digits.
    void logFlags(quint64 flags, const QString &key);
    /// "pid / bundle identifier / name".
    void logAppPid(qint64 pid, const QString &bundleIdentifier, const QString &name, const QString &key);
    void logURL(const QUrl &url, const QString &key);
    /// The items' descriptions as a compressed list with ",".
    void logArray(const QVariantList &items, const QString &key);
    void logArray(const QStringList &items, const QString &key);
    /// The members, sorted, as a compressed list with ",".
    void logSet(const QSet<QString> &items, const QString &key);
    /// Accessibility elements by their roles (as the caller read them), compressed with "→".
    void logElementList(const QStringList &roles, const QString &key);

    /// Sets the reason the stage gave up and a value it concerns (held as it is).
    void setFailReason(const QString &reason, const QVariant &object = QVariant());
    /// Sets the reason and a model object it concerns, held weakly.
    void setFailReason(const QString &reason, const std::weak_ptr<const KesLogDescribable> &object);

    /// Writes one entry for everything recorded since the last flush, empties the logger and returns the
    /// entry's text.
    QString flush(const QString &stage);
    /// A free-form line straight to the sink.
    void logMessage(const QString &message);
    /// The setting LogPrivateStrings (not registered: off until the user sets it).
    bool logPrivate() const;

    /// The recorded values (for the owner's own checks; flush() empties them).
    QVariantMap params() const;
    QStringList keyOrder() const;
    std::optional<QString> failReason() const;

private:
    void logStringValue(const QVariant &value, const QString &key, bool isPrivate);
    void logDataValue(const QVariant &value, const QString &key, bool isPrivate);

    mutable std::mutex m_mutex;
    QVariantMap m_params;
    QStringList m_keyOrder;
    std::optional<QString> m_failReason;
    QVariant m_failValue;
    std::weak_ptr<const KesLogDescribable> m_failObject;
    bool m_hasFailObject = false;
};
