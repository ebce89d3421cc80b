#pragma once

// A PRIMARY selection that tests set: "the terminal took it 20 ms after the press, holding this text". It
// records the reads asked of it.

#include "Platform/primaryselection/PrimarySelection.h"

#include <QList>

#include <mutex>

namespace platform {

class FakePrimarySelection final : public PrimarySelection {
public:
    void startWatching() override;
    std::optional<Owner> owner() override;
    std::optional<Contents> read(const QStringList &types, std::chrono::milliseconds timeout,
                                 qint64 maxBytes) override;

    /// Another application takes the selection with the strings (type → text) at the time.
    void take(qint32 pid, const QDateTime &changedAt, const QVariantMap &strings);
    /// Nobody owns the selection any more.
    void clear();
    /// The owner stops answering: reads give none.
    void setAnswers(bool answers);

    /// The types of each read, in order.
    QList<QStringList> reads();

private:
    std::mutex m_mutex;
    std::optional<Owner> m_owner;
    QVariantMap m_strings;
    bool m_answers = true;
    QList<QStringList> m_reads;
};

} // namespace platform
