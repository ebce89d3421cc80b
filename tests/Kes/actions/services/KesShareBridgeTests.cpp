// kestrix.share through the bridge: the argument checks thrown at the call, the message on a system
// without sharing services, and with fake services the alias, the items handed over, a cancellation that
// resolves and a failure without a message that rejects with "The share failed".

#include "Kes/actions/services/KesShareBridge.h"
#include "Kes/actions/services/KesSharingServices.h"
#include "Kes/runtime/api/KesMethodsWrapper.h"

#include "ServiceKindFixture.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Each check writes an argument list into a JavaScript action, runs that action through the
// service fixture and compares what the script ended with. The fakes stand in for the system's
// services: the shared FakeSharing picks a FakeService, which records the items and completes at
// once with a preset outcome. Handler and shared services are process-wide, so they are set before
// a script runs and cleared afterwards.
class FakeService : public KesSharingServices::Service {
public:
    bool canPerformWithItems(const QVariantList &items) const override { return !items.isEmpty(); }
    void performWithItems(const QVariantList &items,
                          std::function<void(std::optional<QString>, bool)> completion) override
    {
        shared = items;
        completion(outcome, cancelled);
    }
    QVariantList shared;
    std::optional<QString> outcome;
    bool cancelled = false;
};

class FakeSharing : public KesSharingServices {
public:
    bool isAvailable() const override { return true; }
    ServicePtr serviceNamed(const QString &name) const override { return name == u"Mail" ? mail : nullptr; }
    ServicePtr composeMessageService() const override { return messages; }
    std::shared_ptr<FakeService> mail = std::make_shared<FakeService>();
    std::shared_ptr<FakeService> messages = std::make_shared<FakeService>();
};

class KesShareBridgeTest : public servicetest::ServiceKindFixture {
protected:
    void SetUp() override
    {
        ServiceKindFixture::SetUp();
        KesMethodsWrapper::setShareHandler(&KesShareItemsWithService);
    }
    void TearDown() override
    {
        KesMethodsWrapper::setShareHandler({});
        KesSharingServices::setShared(nullptr);
        ServiceKindFixture::TearDown();
    }
    /// What the snippet's share call ends with: "ok", or the failure's reason.
    QString share(const QString &arguments)
    {
        // The arguments land inside a JSON string, so they use single quotes; a double quote would
        // end that string. The await means 'ok' is returned only if the share resolves.
        const auto made = declared(QStringLiteral(R"({"Name": "Share", "Identifier": "com.example.share",
            "Actions": [{"Title": "S", "JavaScript": "await kestrix.share(%1); return 'ok';"}]})")
                                       .arg(arguments)
                                       .toUtf8());
        EXPECT_TRUE(made);
        const KesExecutionResultPtr result =
            made ? perform(firstService(made), KesEvent::mockEventWithSelectedText("x", "a")) : nullptr;
        if (!result)
            return QStringLiteral("(no result)");
        if (result->status() == KesExecutionStatusSuccess)
            return result->text();
        // "Error: <message> (<where>)"
        QString reason = result->failureReason();
        if (reason.startsWith(QLatin1String("Error: ")))
            reason = reason.mid(7);
        // Cutting at the last " (" keeps parentheses inside the message; if there is none,
        // left(-1) returns the whole string.
        return reason.left(reason.lastIndexOf(QLatin1String(" (")));
    }
};

TEST_F(KesShareBridgeTest, ArgumentsAreCheckedAndLinuxSaysSharingIsMissing)
{
    // Runs before setShared(fake), while no sharing services are installed.
    EXPECT_EQ(share("'Mail', ['hi']"), "shareText: sharing is not available on this system");
    const auto fake = std::make_shared<FakeSharing>();
    KesSharingServices::setShared(fake);
    EXPECT_EQ(share("5, ['hi']"), "shareText: sharing service name must be provided");
    EXPECT_EQ(share("'Mail', []"), "shareText: items array must be provided");
    EXPECT_EQ(share("'Fax', ['hi']"), "shareText: sharing service 'Fax' not found");
    EXPECT_EQ(share("'Mail', ['hi', 3]"), "shareText: unsupported content type Number");
    // An object without usable content is dropped rather than refused, so the service is asked
    // about an empty list and says no.
    EXPECT_EQ(share("'Mail', [{nothing: 1}]"),
              "shareText: service 'Mail' cannot perform with supplied items");

    // This identifier is an alias for composeMessageService(); serviceNamed() would return null
    // for it.
    EXPECT_EQ(share("'com.apple.messages.ShareExtension', ['hi', {href: 'https://x.example/a'}, {no: 1}]"),
              "ok");
    EXPECT_EQ(fake->messages->shared, (QVariantList{"hi", QUrl("https://x.example/a")}));

    // A null QString still fills the optional, so this is a failure without a message, not a
    // success; only the cancelled flag makes it resolve.
    fake->mail->outcome = QString();
    fake->mail->cancelled = true;
    EXPECT_EQ(share("'Mail', ['hi']"), "ok") << "a cancellation resolves";
    fake->mail->cancelled = false;
    EXPECT_TRUE(share("'Mail', ['hi']").contains("The share failed"));
}

} // namespace
