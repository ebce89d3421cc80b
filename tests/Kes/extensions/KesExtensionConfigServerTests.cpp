// The route "parse_config": its token, its answers for packages on disk, and that it reads packages
// with the static parser only.

#include "Kes/extensions/KesExtensionConfigServer.h"

#include "Kes/extensions/HttpTestClient.h"
#include "Kes/extensions/KesHttpServer.h"
#include "Kes/extensions/KesTamberStaticConfigLoader.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"

#include "../runtime/RuntimeTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Exercises the parse_config route, mostly by calling handleHttpRequestUrl directly and in the
// last test through a KesHttpServer and a socket client. The fixture installs the static
// configuration loader as the shared one before each test and clears it afterwards, so no later
// test inherits it. A test writes package files below m_dir, sends their path with the token
// header, and reads status, contentType and body from the answer map. Paths travel encoded twice,
// because the route decodes them once as a query and once more itself. Members are initialised in
// declaration order, so m_token must stay above m_tokenHeader and m_route, which are both built
// from it.
class KesExtensionConfigServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KesExtensionStaticConfigLoader::setShared(std::make_shared<KesTamberStaticConfigLoader>());
    }
    void TearDown() override { KesExtensionStaticConfigLoader::setShared(nullptr); }

    // Creates the parent folders first, so a relative path such as "My Ext/Config.json" works in
    // the fresh folder. Returns the absolute path, ready to be handed to ask().
    QString write(const QString &relative, const QByteArray &data) const
    {
        const QString path = m_dir + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(data);
        return path;
    }
    /// The answer to a GET with the token for the path, encoded as a tool would (spaces as "+").
    QVariantMap ask(const QString &path, const QString &method = QStringLiteral("GET"))
    {
        // Spaces are left out of the escaping so that the next line can turn them into "+": "My
        // Ext" becomes "My+Ext". A real plus sign in a path is already "%2B" by then, so the two
        // can't be confused.
        QByteArray encoded = QUrl::toPercentEncoding(path, "/ ");
        encoded.replace(' ', '+');
        // The query carries the already encoded path once more encoded, as the route expects.
        const QUrl url(QStringLiteral("http://localhost/parse_config?package%20path=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(encoded), "/+")));
        return *m_route.handleHttpRequestUrl(url, method, m_tokenHeader, {});
    }
    static QString body(const QVariantMap &answer) { return answer.value("body").toString(); }

    runtimetest::Watchdog m_watchdog;
    runtimetest::ScopedMemoryDefaults m_defaults;
    platform::ScopedRecordingSystemLog m_log;
    QString m_dir = kestest::makeTempDir();
    QByteArray m_token = KesExtensionConfigServer::makeToken();
    QVariantMap m_tokenHeader{{KesExtensionConfigServer::kTokenHeader, QString::fromLatin1(m_token)}};
    KesExtensionConfigServer m_route{m_token};
};

TEST_F(KesExtensionConfigServerTest, AnswersOnlyWithTheTokenAndOnlyToGet)
{
    // The query names a path in every case, so a refusal for the token or the method can't be
    // mistaken for the 400 that a missing path gives.
    const QUrl url("http://localhost/parse_config?package%20path=%2Ftmp");
    // Each row breaks one condition only: the first three have the right method and a bad token,
    // the last two a good token and a bad method. The third sends the first 63 characters of the
    // token, so matching a prefix is not enough. The header name is spelled out here, which pins
    // it apart from the constant used in m_tokenHeader.
    const struct {
        QVariantMap headers;
        const char *method;
        int status;
        const char *body;
    } cases[] = {
        {{}, "GET", 403, "Forbidden"},
        {{{"X-Kestrix-Token", QStringLiteral("wrong")}}, "GET", 403, "Forbidden"},
        {{{"X-Kestrix-Token", QString::fromLatin1(m_token.left(63))}}, "GET", 403, "Forbidden"},
        {m_tokenHeader, "POST", 405, "Method not allowed"},
        {m_tokenHeader, "HEAD", 405, "Method not allowed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        const QVariantMap answer = *m_route.handleHttpRequestUrl(url, c.method, c.headers, {});
        EXPECT_EQ(answer.value("status").toInt(), c.status);
        EXPECT_EQ(body(answer), c.body);
        EXPECT_EQ(answer.value("contentType").toString(), "text/plain");
    }
    // A route without a token must stay closed. A plain comparison would find the empty header
    // equal to the empty token and let the request in.
    KesExtensionConfigServer noToken{QByteArray()};
    EXPECT_EQ(noToken.handleHttpRequestUrl(url, "GET", {{"X-Kestrix-Token", QString()}}, {})
                  ->value("status")
                  .toInt(),
              403);
}

TEST_F(KesExtensionConfigServerTest, AnswersTheConfigurationOfAPackageStably)
{
    // The space in the folder name takes the request through the "+" form that ask() produces.
    write("My Ext/Config.json", R"({"Name": "Word Count", "Identifier": "com.example.wc",
                                      "Kestrix Version": 3942, "Entitlements": ["network"]})");
    const QString folder = m_dir + "/My Ext";
    const QVariantMap first = ask(folder);
    ASSERT_EQ(first.value("status").toInt(), 200) << body(first).toStdString();
    EXPECT_EQ(first.value("contentType").toString(), "application/json");
    const QJsonObject json = QJsonDocument::fromJson(body(first).toUtf8()).object();
    // keys() returns the names sorted whatever their order in the body, so this checks which three
    // keys exist. The order of the bytes is covered by the comparison at the end.
    EXPECT_EQ(json.keys(), (QStringList{"config", "processedConfig", "summarizedConfig"}));
    const QJsonObject processed = json.value("processedConfig").toObject();
    // Pins the number of keys, of which seven are read below. A key added to the processed
    // configuration has to be counted here too.
    EXPECT_EQ(processed.size(), 9);
    EXPECT_EQ(processed.value("identifier").toString(), "com.example.wc");
    EXPECT_EQ(processed.value("canonicalName").toString(), "Word Count");
    EXPECT_EQ(processed.value("requiredSoftwareVersion").toInt(), 3942);
    EXPECT_TRUE(processed.value("hasNetworkEntitlement").toBool());
    EXPECT_FALSE(processed.value("hasDynamicEntitlement").toBool());
    EXPECT_FALSE(processed.value("hasValidSignature").toBool());
    // The key must be present with an explicit null. For a missing key value() gives an undefined
    // value, and isNull() is false for that.
    EXPECT_TRUE(processed.value("requiredMacOSVersion").isNull());
    EXPECT_TRUE(json.value("summarizedConfig").isObject());
    // The name "Word Count" rightly puts a space into the body, so a space alone is no failure.
    // The check fails only if a quote, colon and space also follow each other, as in indented
    // JSON.
    EXPECT_FALSE(body(first).contains(QLatin1Char(' ')) && body(first).contains("\": ")) << "no white space";
    // Keys sorted and no white space: the same package gives the same bytes.
    EXPECT_EQ(body(ask(folder)), body(first));
}

TEST_F(KesExtensionConfigServerTest, ReadsSnippetFilesWithTheStaticParserOnly)
{
    // A module that would fail if it ran: the route parses it all the same, and the action's code never
    // ran (it would have thrown).
    const QString js = write("snippet.js", "// #kestrix.identifier: com.example.snip\n"
                                           "// #kestrix.name: Snip\n"
                                           "throw new Error('this module ran');\n"
                                           "exports.actions = [];\n");
    const QVariantMap answer = ask(js);
    ASSERT_EQ(answer.value("status").toInt(), 200) << body(answer).toStdString();
    // The identifier stands only in a comment line of the script, so finding it here shows that
    // the header lines were read as configuration.
    EXPECT_EQ(QJsonDocument::fromJson(body(answer).toUtf8())["processedConfig"]["identifier"].toString(),
              "com.example.snip");

    const QString yaml =
        write("other.yaml", "# kestrix\nname: Yam\nidentifier: com.example.yam\n"
                            "actions:\n  - title: Yam\n    url: https://example.com/{text}\n");
    const QVariantMap yamlAnswer = ask(yaml);
    ASSERT_EQ(yamlAnswer.value("status").toInt(), 200) << body(yamlAnswer).toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(body(yamlAnswer).toUtf8())["processedConfig"]["identifier"].toString(),
              "com.example.yam");
}

TEST_F(KesExtensionConfigServerTest, RefusesWhatItCannotRead)
{
    // The folder exists but holds no Config file, which separates "Failed to load config" from the
    // "Failed to load package" given for a path that doesn't exist.
    write("empty folder/README.txt", "no configuration here");
    write("notes.txt", "just some notes, no snippet marker");
    // The fourth row shows that the parameter name is matched without regard to case and with "_"
    // standing for a space. In the last row "empty+folder" is sent as "empty%2Bfolder"; the query
    // parser restores the plus and the second decoding makes it a space, so the message names
    // "empty folder".
    const struct {
        QString query;
        QString body;
    } cases[] = {
        {"", "No 'package path' supplied"},
        {"?package%20path=", "No 'package path' supplied"},
        // Decoded once by the query parser, "%zz" is not an escape the second decoding takes.
        {"?package%20path=%25zz", "No 'package path' supplied"},
        {"?Package_Path=" + QUrl::toPercentEncoding(m_dir + "/missing"),
         "Failed to load package from path '" + m_dir + "/missing' (No package found at " + m_dir +
             "/missing)"},
        {"?package%20path=" + QUrl::toPercentEncoding(QString(m_dir + "/empty+folder"), "/"),
         "Failed to load config from path '" + m_dir + "/empty folder' (No Config file found.)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const QVariantMap answer = *m_route.handleHttpRequestUrl(
            QUrl("http://localhost/parse_config" + c.query), "GET", m_tokenHeader, {});
        EXPECT_EQ(answer.value("status").toInt(), 400);
        EXPECT_EQ(body(answer), c.body);
    }
    const QVariantMap text = ask(m_dir + "/notes.txt");
    EXPECT_EQ(text.value("status").toInt(), 400);
    // Only the start is compared, up to the opening parenthesis; the wording of the reason inside
    // is left open.
    EXPECT_TRUE(body(text).startsWith("Failed to load package from path '" + m_dir + "/notes.txt' ("))
        << body(text).toStdString();
}

TEST_F(KesExtensionConfigServerTest, RegistersALoopbackRouteWithATokenOnlyTheUserReads)
{
    const QString runtime = kestest::makeTempDir();
    // The link made here points to a file that doesn't exist. Writing through it would create
    // "elsewhere", which is what the later exists() check looks for.
    const QString tokenPath = runtime + "/" + KesExtensionConfigServer::kTokenFileName;
    // Whatever stood there, a link included, is replaced by a new file of the user's own.
    ASSERT_TRUE(QFile::link(m_dir + "/elsewhere", tokenPath));
    // Port 0 lets the system choose a free port, so the number is read from server.port() once the
    // server has started.
    KesHttpServer server(0);
    ASSERT_TRUE(KesExtensionConfigServer::registerWithServer(server, runtime));
    ASSERT_TRUE(server.handlers().contains("parse_config"));
    EXPECT_TRUE(server.handlers().value("parse_config")->loopbackPeersOnly());
    EXPECT_FALSE(server.handlers().value("parse_config")->background());
    EXPECT_FALSE(QFileInfo::exists(m_dir + "/elsewhere"));
    struct stat status {};
    // lstat() doesn't follow links, so S_ISREG speaks for the path itself. With stat() a link to a
    // regular file would pass as well.
    ASSERT_EQ(::lstat(QFile::encodeName(tokenPath).constData(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // The mask drops the file type bits, leaving read and write for the owner and nothing for
    // group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    QFile file(tokenPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray token = file.readAll();
    EXPECT_EQ(token.size(), 64);

    // Over the server: the token opens it; without it, or for a page naming another host, 403.
    write("Pkg/Config.json", R"({"Name": "P", "Identifier": "com.example.p"})");
    ASSERT_TRUE(server.start());
    // The inner call keeps "/" and the outer one escapes it, so a slash arrives as "%2F" and is
    // restored by the first decoding.
    const QByteArray path = "/parse_config?package%20path=" +
                            QUrl::toPercentEncoding(QUrl::toPercentEncoding(m_dir + "/Pkg", "/"));
    // The last row has a valid token and connects from this machine, yet gets 403 for its Host
    // header alone. That keeps out a page whose host name has been pointed at the loopback
    // address.
    const struct {
        QByteArray extra;
        QByteArray host;
        int status;
    } cases[] = {
        {"X-Kestrix-Token: " + token + "\r\n", "localhost", 200},
        {"", "localhost", 403},
        {"X-Kestrix-Token: " + token + "\r\n", "evil.example", 403},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host.constData());
        // Every request asks for the connection to be closed, so each row needs a client of its
        // own.
        kestest::HttpTestClient client(server.port());
        ASSERT_TRUE(client.connectToServer());
        const auto response = client.request("GET " + path + " HTTP/1.1\r\nHost: " + c.host + "\r\n" +
                                             c.extra + "Connection: close\r\n\r\n");
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status) << response->body.constData();
    }
    server.stop();

    // A folder the token cannot be written into leaves the route off.
    KesHttpServer other(0);
    // Registration has to fail as a whole: a handler without a token file would be a route that no
    // tool could open.
    EXPECT_FALSE(KesExtensionConfigServer::registerWithServer(other, m_dir + "/no/such/folder"));
    EXPECT_FALSE(other.handlers().contains("parse_config"));
}

} // namespace
