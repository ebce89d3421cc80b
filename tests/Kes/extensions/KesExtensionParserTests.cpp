// The parser with the program's configuration loader: which files count as Config files, the
// signature policies and the identifier rules; which file is the module, what version 1 signatures may
// grant, and what goes when a descriptor with a module goes.

#include "Kes/extensions/KesExtensionParser.h"
#include "Kes/extensions/KesPackage.h"
#include "Kes/extensions/KesTamberStaticConfigLoader.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/shell/core/KesErrors.h"
#include "Platform/javascript/JSContext.h"

#include "ExtensionTestSupport.h"
#include "PackageSigning.h"

#include <gtest/gtest.h>

namespace {

// Checks how KesExtensionParser turns package listings into descriptors, in two groups. The tests
// on this fixture call staticDescriptorFromPackage, which reads configuration, signature and
// identifier, and they need the shared static loader that SetUp installs and TearDown clears. The
// tests on the second fixture call descriptorFromPackage, which also loads the module, so its
// descriptors can carry a JavaScript object and its host. Packages are built in memory, and a
// refusal shows as a null descriptor together with an error whose text is compared.
class KesExtensionParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KesExtensionStaticConfigLoader::setShared(std::make_shared<KesTamberStaticConfigLoader>());
    }
    void TearDown() override { KesExtensionStaticConfigLoader::setShared(nullptr); }

    // Builds the listing from pairs of path and content, so nested paths need no folders on disk.
    // An entry the package doesn't take is reported as a failure, but the remaining ones are still
    // added.
    static KesPackageListingPtr package(const QList<std::pair<QString, QByteArray>> &files)
    {
        auto package = std::make_shared<KesPackage>();
        for (const auto &[path, data] : files)
            EXPECT_TRUE(package->addEntryWithPath(path, data, false));
        return package;
    }
    // The placeholder turns a missing error into an ordinary text mismatch, where reading through
    // the null pointer would crash the test.
    static std::string text(const KesErrorPtr &error)
    {
        return error ? error->localizedDescription().toStdString() : std::string("(no error)");
    }
};

TEST_F(KesExtensionParserTest, RefusesPackagesWithoutATopLevelConfig)
{
    // A null listing must give an error like any other bad package. The last row has a Config.json
    // in a subfolder and a config.json at the top: neither counts, since the file must lie at the
    // top level and its name is matched with its capital letter.
    const struct {
        KesPackageListingPtr package;
        const char *message;
    } cases[] = {
        {nullptr, "No package files"},
        {std::make_shared<KesPackage>(), "Empty package"},
        {package({{"main.js", "x"}}), "No Config file found."},
        {package({{"sub/Config.json", R"({"Name": "A"})"}, {"config.json", R"({"Name": "A"})"}}),
         "No Config file found."},
    };
    for (const auto &c : cases) {
        KesErrorPtr error;
        EXPECT_FALSE(KesExtensionParser::staticDescriptorFromPackage(c.package, QString(),
                                                                     KesSignaturePolicyStrict, &error));
        EXPECT_EQ(text(error), c.message);
    }
}

TEST_F(KesExtensionParserTest, ReadsConfigAndIdentifier)
{
    KesErrorPtr error;
    const auto source = package({{"Config.json", R"({"Name": "Alpha", "Identifier": "com.example.alpha"})"}});
    const auto first = KesExtensionParser::staticDescriptorFromPackage(source, QStringLiteral("alpha"),
                                                                       KesSignaturePolicyStrict, &error);
    ASSERT_TRUE(first) << text(error);
    EXPECT_EQ(first->identifier(), QStringLiteral("com.example.alpha"));
    EXPECT_EQ(first->localizedName(), QStringLiteral("Alpha"));
    // A package without a signature passes the strict policy; it just doesn't count as verified.
    EXPECT_FALSE(first->signatureResult()->isVerified());
    const auto second = KesExtensionParser::staticDescriptorFromPackage(source, QStringLiteral("alpha"),
                                                                        KesSignaturePolicyStrict, &error);
    ASSERT_TRUE(second);
    // Parsing the same listing twice gives two separate descriptor objects with equal
    // configurations, so callers don't share one through a cache.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->config(), second->config());
}

TEST_F(KesExtensionParserTest, InvalidSignatureIsRefusedStrictlyAndUnverifiedTolerantly)
{
    // A signature file that can't be read makes the package invalid. It is not treated as if the
    // package had no signature, which the strict policy would have let through.
    const auto source =
        package({{"Config.json", R"({"Name": "Alpha"})"}, {"_Signature.plist", "not a plist"}});
    KesErrorPtr error;
    EXPECT_FALSE(
        KesExtensionParser::staticDescriptorFromPackage(source, QString(), KesSignaturePolicyStrict, &error));
    EXPECT_EQ(text(error), "Package has signature but it is invalid");
    const auto tolerant = KesExtensionParser::staticDescriptorFromPackage(source, QString(),
                                                                          KesSignaturePolicyTolerant, &error);
    ASSERT_TRUE(tolerant) << text(error);
    // The tolerant policy lets the package in but keeps the finding, so later code can still tell
    // an invalid signature from a missing one.
    EXPECT_EQ(tolerant->signatureResult()->state(), KesPackageSignatureState::Invalid);
    EXPECT_FALSE(tolerant->signatureResult()->isVerified());
    // The configuration names no identifier, so one is generated. It begins with the reserved
    // "app.kestrix." as well, so the refusal of that prefix must not reach generated identifiers.
    EXPECT_TRUE(tolerant->identifier().startsWith(QStringLiteral("app.kestrix.autoid.")));
}

TEST_F(KesExtensionParserTest, ReservedIdentifiersOnlyWhenAllowed)
{
    const auto source = package({{"Config.json", R"({"Name": "Alpha", "Identifier": "app.kestrix.alpha"})"}});
    KesErrorPtr error;
    EXPECT_FALSE(
        KesExtensionParser::staticDescriptorFromPackage(source, QString(), KesSignaturePolicyStrict, &error));
    // Looks only for the reserved prefix in the message, leaving the rest of the wording free.
    EXPECT_NE(text(error).find("app.kestrix."), std::string::npos) << text(error);
    // This overload takes one more argument before the error, and true there permits reserved
    // identifiers. The package and the policy are the same as in the refused call.
    const auto allowed = KesExtensionParser::staticDescriptorFromPackage(
        source, QString(), KesSignaturePolicyStrict, true, &error);
    ASSERT_TRUE(allowed) << text(error);
    EXPECT_EQ(allowed->identifier(), QStringLiteral("app.kestrix.alpha"));
}

// Base for the tests that load modules, and so need the JavaScript runtime besides the parser.
class KesExtensionParserRuntimeTest : public extensiontest::ExtensionFixture {
protected:
    static QByteArray json(const char *text) { return QByteArray(text); }
    static constexpr const char *kModule = "module.exports = {action: {title: 'M', code() {}}};";
    /// The module as a Config.js, which is read for configuration header lines as well.
    static constexpr const char *kConfigModule =
        "// #kestrix.description: The module\nmodule.exports = {action: {title: 'M', code() {}}};";
};

TEST_F(KesExtensionParserRuntimeTest, ModuleCandidates)
{
    const QByteArray config = R"({"Name": "Alpha", "Identifier": "com.example.alpha"})";
    // A row with a message expects a refusal with just that text; a row with nullptr expects a
    // descriptor, and hasModule then says whether a module was loaded. Together the rows give the
    // choice of module: the file under "Module" if there is one, otherwise a top-level Config.js
    // or Config.ts, unless "JavaScript File" is set. A main.js is not picked up by its name, so
    // the fourth package has no module.
    const struct {
        const char *name;
        KesPackageListingPtr package;
        bool hasModule;
        const char *message;
    } cases[] = {
        {"Config.ts alone is configuration and module",
         package(
             {{"Config.ts", "// #kestrix.name: Alpha\nexport const action = {title: 'T', code() {}};\n"}}),
         true, nullptr},
        {"Module names a file",
         package({{"Config.json", R"({"Name": "A", "Module": "lib/main.js"})"}, {"lib/main.js", kModule}}),
         true, nullptr},
        {"Module names a missing file",
         package({{"Config.json", R"({"Name": "A", "Module": "lib/main.js"})"}}), false,
         "Cannot find module file \"lib/main.js\"."},
        {"neither Module nor Config.js", package({{"Config.json", config}, {"main.js", kModule}}), false,
         nullptr},
        {"a JavaScript File keeps Config.js from being the module",
         package({{"Config.json", R"({"Name": "A", "JavaScript File": "run.js"})"},
                  {"Config.js", kConfigModule}}),
         false, nullptr},
        {"Config.js next to Config.json", package({{"Config.json", config}, {"Config.js", kConfigModule}}),
         true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KesErrorPtr error;
        const auto descriptor =
            KesExtensionParser::descriptorFromPackage(c.package, QString(), KesSignaturePolicyStrict, &error);
        if (c.message) {
            EXPECT_FALSE(descriptor);
            EXPECT_EQ(text(error), c.message);
            // A refused package has no descriptor, so the checks below would read through a null
            // pointer.
            continue;
        }
        ASSERT_TRUE(descriptor) << text(error);
        // The object and its host come as a pair: both are there with a module and both are null
        // without one.
        EXPECT_EQ(descriptor->jsObjectRef() != nullptr, c.hasModule);
        EXPECT_EQ(descriptor->jsObjectHost() != nullptr, c.hasModule);
    }
    KesErrorPtr error;
    // A "Module" that isn't text must be refused. Passing over it would yield a descriptor without
    // its module and hide the mistake from the package's author.
    EXPECT_FALSE(KesExtensionParser::descriptorFromPackage(
        package({{"Config.json", R"({"Name": "A", "Module": 42})"}}), QString(), KesSignaturePolicyStrict,
        &error));
    EXPECT_FALSE(text(error).empty());
}

TEST_F(KesExtensionParserRuntimeTest, OnlyVersionTwoSignaturesGrantTheSharedContext)
{
    using namespace signingtest;
    // Puts the test signer's keys in place of the program's own, so that packages signed here
    // verify. The keys are shared state, which is why the last line of the test loads the
    // program's set again.
    KesPackageVerifier::setUpKeys(signer().keys());
    const QList<TestFile> files = {
        {"Config.json", R"({"Name": "Signed", "Identifier": "com.example.signed"})"},
        {"Config.js", kConfigModule}};
    // Both packages are signed and verify, but only the first may share a context. This keeps
    // "verified" and "trusted" apart: version 1 gives the former without the latter.
    const struct {
        bool v2;
        bool v1;
        bool trusted;
    } cases[] = {{true, false, true}, {false, true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.v2 ? "version 2" : "version 1");
        KesErrorPtr error;
        // The "version" entry is "1" for both rows, so it doesn't choose the kind of signature;
        // the two flags at the end do.
        const auto descriptor = KesExtensionParser::descriptorFromPackage(
            signedPackage(files, {{"version", "1"}}, c.v2, c.v1), QStringLiteral("Demo.kestrixext"),
            KesSignaturePolicyStrict, &error);
        ASSERT_TRUE(descriptor) << text(error);
        EXPECT_TRUE(descriptor->signatureResult()->isVerified());
        // The trust has to arrive in three places: the descriptor, the host of its object, and the
        // context in which the module really ran.
        EXPECT_EQ(descriptor->grantsSharedContextTrust(), c.trusted);
        EXPECT_EQ(descriptor->jsObjectHost()->trustedForSharedJSContext(), c.trusted);
        // The value belongs to the JavaScript queue, so its context is looked up there and only
        // the name is brought back.
        const QString context = KesJSQueues::runSyncOnJSQueue(
            [&] { return descriptor->jsObjectRef()->value().context()->name(); });
        // Compares two truth values, so it works both ways: a trusted module must be in the shared
        // context and an untrusted one must be outside it.
        EXPECT_EQ(context == u"Extensions Shared Context", c.trusted) << context.toStdString();
    }

    // Files changed after signing: refused strictly, parsed tolerantly as an untrusted unsigned package.
    const auto signature = signedPackage(files, {{"version", "1"}}, true, false)
                               ->contentsOfFileWithPath(KesPackageVerifier::SignatureFileName);
    ASSERT_TRUE(signature);
    QList<TestFile> changed = files;
    // Index 1 is Config.js, following the order of the list above.
    changed[1].data = "// #kestrix.description: Changed\nmodule.exports = {action: {title: 'Changed'}};";
    changed.append({KesPackageVerifier::SignatureFileName, *signature});
    KesErrorPtr error;
    EXPECT_FALSE(KesExtensionParser::descriptorFromPackage(packageOf(changed), QString(),
                                                           KesSignaturePolicyStrict, &error));
    EXPECT_EQ(text(error), "Package has signature but it is invalid");
    const auto tolerant = KesExtensionParser::descriptorFromPackage(packageOf(changed), QString(),
                                                                    KesSignaturePolicyTolerant, &error);
    ASSERT_TRUE(tolerant) << text(error);
    EXPECT_FALSE(tolerant->signatureResult()->isVerified());
    // Under the tolerant policy the module is still loaded, so its host must be kept from the
    // shared context here, even though the signature was a version 2 one.
    EXPECT_FALSE(tolerant->jsObjectHost()->trustedForSharedJSContext());
    KesPackageVerifier::setUpKeys(KesPackageVerifier::keyDictionaryFromResource());
}

TEST_F(KesExtensionParserRuntimeTest, DescriptorTeardownRenamesTheContextAndReleasesItsModules)
{
    KesErrorPtr error;
    auto descriptor = KesExtensionParser::descriptorFromPackage(
        package(
            {{"Config.json", R"({"Name": "Alpha", "Identifier": "com.example.alpha"})"},
             {"Config.js",
              "// #kestrix.description: The module\nmodule.exports = {helper: require('./lib/helper.js')};"},
             {"lib/helper.js", "module.exports = 1;"}}),
        QString(), KesSignaturePolicyStrict, &error);
    ASSERT_TRUE(descriptor) << text(error);
    // Keeps the JavaScript object alive beyond the descriptor. Through it the test can still reach
    // the context and the cache after the teardown.
    const std::shared_ptr<KesJSRef> object = descriptor->jsObjectRef();
    // Returns the context's name and the number of cached modules whose key starts with this
    // object's own prefix. Entries of other extensions in the same cache are not counted. All of
    // it reads JavaScript values, so it runs on their queue.
    const auto state = [&] {
        return KesJSQueues::runSyncOnJSQueue([&] {
            const platform::JSValue value = object->value();
            const QString prefix = value.property(QStringLiteral("_moduleCachePrefix")).toString();
            const platform::JSValue cache =
                value.context()->globalObject().property(QStringLiteral("_moduleCache"));
            int cached = 0;
            for (const QString &key : cache.ownKeys())
                cached += key.startsWith(prefix) ? 1 : 0;
            return std::make_pair(value.context()->name(), cached);
        });
    };
    const auto before = state();
    EXPECT_NE(before.first, QStringLiteral("<gone: com.example.alpha>"));
    // At least two entries are expected, one for Config.js and one for lib/helper.js, which it
    // requires. Without this check the zero at the end could come from a cache that was never
    // filled.
    EXPECT_GE(before.second, 2);
    descriptor.reset();
    // The two empty jobs give the queue two turns, so that teardown work waiting there, and work
    // it may queue in turn, is done before the state is read.
    KesJSQueues::runSyncOnJSQueue([] {});
    KesJSQueues::runSyncOnJSQueue([] {});
    const auto after = state();
    // The name carries the identifier, so a context that something still holds can be traced to
    // the extension it belonged to.
    EXPECT_EQ(after.first, QStringLiteral("<gone: com.example.alpha>"));
    // Zero means that the helper's entry went along with the main module's, although the object
    // itself is still held here.
    EXPECT_EQ(after.second, 0);
}

} // namespace
