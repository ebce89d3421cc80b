#pragma once

// Action providers and registries for the tests of the layout's resolved items and the menu builder,
// until the real registries exist. A fake provider answers its menu nodes through a block the test sets:
// at once, later, on another thread, twice, or never.
//
//   auto copy = std::make_shared<FakeProvider>("app.kestrix.builtin.copy", "Copy", symbolIcon("doc.on.doc"));
//   copy->answer = FakeProvider::answerOnThread(5);   // 5 ms later, from a worker thread
//   auto registry = std::make_shared<FakeRegistry>(QList<KesActionProviderPtr>{copy});

#include "Kes/actions/core/KesMenuAction.h"
#include "Kes/actions/provider/KesActionProvider.h"
#include "Kes/actions/provider/KesActionProviderRegistry.h"
#include "Kes/extensions/KesResolvedActionItem.h"
#include "Kes/popup/KesIcon.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

/// A symbol icon made from its parts (no specifier parse).
inline std::shared_ptr<const KesIcon> symbolIcon(const QString &name)
{
    return KesIcon::iconWithComponents(QVariantMap{{QStringLiteral("prefix"), QStringLiteral("symbol")},
                                                   {QStringLiteral("payload"), name},
                                                   {QStringLiteral("modifiers"), QVariantMap()}},
                                       false);
}

class FakeProvider : public KesActionProvider {
public:
    using Answer =
        std::function<void(const FakeProvider &provider, const KesResolvedActionItemPtr &item,
                           const std::shared_ptr<KesEvent> &event, MenuNodesCompletion completion)>;

    FakeProvider(QString identifier, QString name, std::shared_ptr<const KesIcon> icon = nullptr)
        : m_identifier(std::move(identifier)), m_name(std::move(name)), m_icon(std::move(icon))
    {}

    QString identifier() const override { return m_identifier; }
    QString localizedName() const override { return m_name; }
    std::shared_ptr<const KesIcon> icon() const override { return m_icon; }
    QList<KesActionProviderOptionPtr> options() const override { return optionList; }
    bool offersSignIn() const override { return signIn; }
    qint32 declaredPresentationMode() const override { return presentationMode; }
    QString declaredColor() const override { return color; }
    QString contentDigest() const override { return digest; }

    void menuNodesForResolvedActionItem(const std::shared_ptr<KesResolvedActionItem> &item,
                                        const std::shared_ptr<KesEvent> &event,
                                        MenuNodesCompletion completion) const override
    {
        ++asked;
        if (answer)
            answer(*this, item, event, std::move(completion));
        else
            completion(defaultNodes());
    }

    /// One action titled with the provider's name and showing its icon.
    KesMenuNodeList defaultNodes() const
    {
        return {std::make_shared<KesMenuAction>(m_name, m_icon, nullptr, [] {})};
    }

    /// Answers the default nodes from a new thread after the delay.
    static Answer answerOnThread(int delayMs)
    {
        return [delayMs](const FakeProvider &provider, const KesResolvedActionItemPtr &,
                         const std::shared_ptr<KesEvent> &, MenuNodesCompletion completion) {
            KesMenuNodeList nodes = provider.defaultNodes();
            std::thread([delayMs, nodes = std::move(nodes), completion = std::move(completion)] {
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                completion(nodes);
            }).detach();
        };
    }
    /// Keeps the completion and never calls it.
    static Answer neverAnswer()
    {
        return [](const FakeProvider &provider, const KesResolvedActionItemPtr &,
                  const std::shared_ptr<KesEvent> &, MenuNodesCompletion completion) {
            provider.held.push_back(std::move(completion));
        };
    }

    QList<KesActionProviderOptionPtr> optionList;
    bool signIn = false;
    qint32 presentationMode = 0;
    QString color;
    QString digest;
    Answer answer;
    mutable std::atomic<int> asked{0};
    mutable std::vector<MenuNodesCompletion> held;

private:
    QString m_identifier;
    QString m_name;
    std::shared_ptr<const KesIcon> m_icon;
};

class FakeRegistry : public KesActionProviderRegistry {
public:
    explicit FakeRegistry(QList<KesActionProviderPtr> providers) : m_providers(std::move(providers)) {}

    KesActionProviderPtr providerWithIdentifier(const QString &identifier) const override
    {
        for (const KesActionProviderPtr &provider : m_providers) {
            if (provider->identifier() == identifier)
                return provider;
        }
        return nullptr;
    }
    QList<KesActionProviderPtr> allProviders() const override { return m_providers; }

private:
    QList<KesActionProviderPtr> m_providers;
};
