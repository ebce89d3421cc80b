/*
 * Plays a sign-in target that keeps what the coordinator hands it for the test to inspect, and
 * says at once that a callback follows. Completing, cancelling or failing the sign-in ends the
 * waiting that isAwaitingCallback reports. Tests change the plain fields to shape what the target
 * expects and has sent.
 */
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
    QStringList m_expected{QStringLiteral("code")};
    QVariantMap m_sent;
    // Mutable, like the records below, because the interface's calls are const. A test sets it to
    // false to play a script that does not wait yet.
    mutable bool m_awaiting = true;

    mutable QList<QUrl> begun;
    mutable QList<QVariantMap> completions;
    mutable int cancels = 0;
    mutable QStringList failures;
    mutable KesAuthExecutor::Completion completion;

    void doAuthWithCallbackUrl(const QUrl &callbackUrl, KesAuthExecutor::Completion done) const override
    {
        begun.append(callbackUrl);
        completion = std::move(done);
        // Called through the stored member, since done has been moved from. The test calls the
        // same completion again later to deliver the final result.
        completion(KesExecutionResult::callbackFollows());
    }
    void completeAuthWithCallbackDict(const QVariantMap &values) const override
    {
        completions.append(values);
        m_awaiting = false;
    }
    void cancelAuth() const override
    {
        ++cancels;
        m_awaiting = false;
    }
    void failAuthWithMessage(const QString &message) const override
    {
        failures.append(message);
        m_awaiting = false;
    }
    QString identifier() const override { return m_identifier; }
    QString localizedName() const override { return m_name; }
    qint64 requiredSoftwareVersion() const override { return m_build; }
    QStringList authExpectedValues() const override { return m_expected; }
    QVariantMap authSentParameters() const override { return m_sent; }
    bool isAwaitingCallback() const override { return m_awaiting; }
};
