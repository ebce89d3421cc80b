#pragma once

// A sign-in target for the coordinator's tests: records what the coordinator tells it and answers the
// sign-in from a script of its own.

#include "Kes/extensions/KesAuthFlowTarget.h"

#include <QList>
#include <QStringList>

class FakeAuthFlowTarget : public KesAuthFlowTarget {
public:
    QString m_identifier = QStringLiteral("com.example.signin");
    QString m_name = QStringLiteral("Example <Service>");
    qint64 m_build = 4000;
    QVariantList m_expected{QStringLiteral("code")};
    QVariantMap m_sent;
    QString m_layoutItem = QStringLiteral("item-1");
    bool m_awaiting = true;

    QList<QUrl> begun;
    QList<std::optional<QVariantMap>> completions;
    int cancels = 0;
    Completion completion;

    void doAuthWithCallbackUrl(const QUrl &callbackUrl, Completion done) override
    {
        begun.append(callbackUrl);
        completion = std::move(done);
        completion(KesExecutionResult::callbackFollows());
    }
    void completeAuthWithCallbackDict(const std::optional<QVariantMap> &values) override
    {
        completions.append(values);
        m_awaiting = false;
    }
    void cancelAuth() override
    {
        ++cancels;
        m_awaiting = false;
    }
    QString identifier() const override { return m_identifier; }
    QString localizedName() const override { return m_name; }
    qint64 requiredSoftwareVersion() const override { return m_build; }
    QVariantList authExpectedValues() const override { return m_expected; }
    QVariantMap authSentParameters() const override { return m_sent; }
    bool isAwaitingCallback() const override { return m_awaiting; }
    QString layoutItemIdentifier() const override { return m_layoutItem; }
};
