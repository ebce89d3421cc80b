#pragma once

// A position in a store's persistent history: after the transaction with this number. The token of an
// empty history is number 0, so reading after it reads everything. Tokens name their store, so that a
// token kept across a destroyed and re-created store is refused instead of skipping history.

#include <QMetaType>
#include <QString>

namespace platform {

class HistoryToken {
public:
    HistoryToken() = default;
    HistoryToken(QString storeIdentifier, qint64 transactionNumber)
        : m_storeIdentifier(std::move(storeIdentifier)), m_transactionNumber(transactionNumber)
    {}

    const QString &storeIdentifier() const { return m_storeIdentifier; }
    qint64 transactionNumber() const { return m_transactionNumber; }

    friend bool operator==(const HistoryToken &a, const HistoryToken &b)
    {
        return a.m_transactionNumber == b.m_transactionNumber && a.m_storeIdentifier == b.m_storeIdentifier;
    }
    friend bool operator!=(const HistoryToken &a, const HistoryToken &b) { return !(a == b); }

    /// "<store>:<number>", for logs.
    QString description() const
    {
        return m_storeIdentifier + QLatin1Char(':') + QString::number(m_transactionNumber);
    }

private:
    QString m_storeIdentifier;
    qint64 m_transactionNumber = 0;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::HistoryToken)
