#pragma once

// What the icon tests share: a fixture with settings in memory and empty fetched-source caches, and a
// loopback stand-in for the icon-set service with a few sets.

#include "Kes/popup/KesIcon.h"
#include "Kes/popup/KesIconHelper.h"
#include "Kes/popup/KesIconServer.h"
#include "Kes/runtime/LoopbackHttpServer.h"
#include "Kes/shell/core/KesAppInfo.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/XVDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace icontest {

class IconFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        KesAppInfo::registerProviderClass();
        HVAppInfo::resetForTesting();
        XVDefaults::setDefaultsForTesting(std::make_shared<platform::UserDefaults>(
            std::make_shared<platform::MemoryDefaultsPersistence>()));
        KesIcon::clearCachesForTesting();
    }
    void TearDown() override
    {
        KesIcon::clearCachesForTesting();
        KesIconServer::setWaitMillisecondsForTesting(0);
        KesIconHelper::setToolSearchFoldersForTesting(std::nullopt);
        XVDefaults::setDefaultsForTesting(nullptr);
        HVAppInfo::resetForTesting();
    }

    /// Waits until the icon is no longer loading.
    static bool settled(const KesIcon::Ptr &icon)
    {
        return kestest::pumpUntil([&] { return icon->status() != KesIconStatus::Loading; }, 10000);
    }
};

/// The icon-set service's answers: set "test" with a star drawn in the current colour and a coloured
/// palette icon, set "gone" that does not hold what is asked, set "nosuch" the service does not know
/// (it answers the text 404), and a few broken answers. Routes are by path; the query names the icon.
inline void serveIconSets(runtimetest::LoopbackHttpServer &server)
{
    using runtimetest::LoopbackResponse;
    const QList<std::pair<QByteArray, QByteArray>> json{{"Content-Type", "application/json"}};
    server.route("/test.json", LoopbackResponse{200, "OK", json,
                                                R"({"prefix":"test","width":24,"height":24,"icons":{
                                      "star":{"body":"<path fill=\"currentColor\" d=\"M12 2l3 7h7l-5.5 4.5 2 7.5-6.5-4.5-6.5 4.5 2-7.5L2 9h7z\"/>"},
                                      "palette":{"body":"<circle cx=\"8\" cy=\"8\" r=\"6\" fill=\"#e03020\"/><circle cx=\"16\" cy=\"16\" r=\"6\" fill=\"#2060e0\"/>"},
                                      "wide":{"body":"<rect width=\"100000\" height=\"1\"/>","width":100000,"height":1}},
                                      "aliases":{"star-flipped":{"parent":"star","hFlip":true}}})"});
    server.route("/gone.json",
                 LoopbackResponse{200, "OK", json, R"({"prefix":"gone","icons":{},"not_found":["thing"]})"});
    server.route("/nosuch.json", LoopbackResponse{200, "OK", json, "404"});
    server.route("/broken.json", LoopbackResponse{500, "Internal Server Error", json, "{}"});
    server.route("/text.json", LoopbackResponse{200, "OK", {{"Content-Type", "text/plain"}}, "hello"});
    server.route(
        "/slow.json",
        LoopbackResponse{200, "OK", json,
                         R"({"prefix":"slow","icons":{"x":{"body":"<rect width=\"24\" height=\"24\"/>"}}})",
                         10000});
}

/// Points the icon-set kind at the server.
inline void useIconSetService(const runtimetest::LoopbackHttpServer &server)
{
    XVDefaults::defaults().setString(server.url(QString()).toString(), QStringLiteral("IconifyBase"));
}

} // namespace icontest
