#pragma once

// A dictionary that tests script: terms with their definitions. The term range at an offset is the
// longest known term the text has there.

#include "Platform/dictionary/DictionaryService.h"

#include <QMap>
#include <QStringList>

#include <mutex>

namespace platform {

class FakeDictionaryService final : public DictionaryService {
public:
    void addTerm(const QString &term, const QString &definition);
    /// The terms whose definitions were asked for, in order.
    QStringList definitionRequests() const;

    Range termRangeInString(const QString &text, qsizetype offset) override;
    QString textDefinition(const QString &term) override;

private:
    mutable std::mutex m_mutex;
    QMap<QString, QString> m_terms;
    QStringList m_requests;
};

} // namespace platform
