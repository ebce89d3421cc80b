/*
 * Checks how a package's signature file is turned into a verdict: unsigned, invalid, or verified
 * by version 1 or version 2. The message tests pin the exact bytes that get signed; the fixture
 * tests build signed, altered or malformed packages and run them through
 * signatureResultForPackage. The keys used for checking are shared state set by setUpKeys, so the
 * fixture installs the test signer's keys before each of its tests. Key loading from a bundle and
 * the bare crypto calls are covered at the end.
 */
#include "Kes/extensions/KesCrypto.h"
#include "Kes/extensions/KesPackage.h"
#include "Kes/extensions/KesPackageVerifier.h"
#include "Platform/bundle/fake/FakeBundle.h"
#include "Platform/bundle/linux/InstallTreeBundle.h"
#include "Platform/plist/PropertyList.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"
#include "XVKit/XVDigest.h"
#include "XVKit/XVDataEncoding.h"
#include "support/TestSupport.h"

#include "PackageSigning.h"

#include <QDir>
#include <QFile>

#include <openssl/encoder.h>
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace signingtest;

// The shared base holds a plain file, an executable one and one in a folder, so that content, flag
// and path can each be altered separately.
const QList<TestFile> DemoFiles = {
    {"Config.json", "{}"}, {"bin/run.sh", "#!/bin/sh\n", true}, {"lib/a.js", "a"}};
const QVariantMap DemoMetadata = {{"version", "3"}, {"shortcode", "demo"}, {"build", qint64(42)}};

class KesPackageVerifierTests : public ::testing::Test {
protected:
    void SetUp() override { KesPackageVerifier::setUpKeys(signer().keys()); }

    static KesPackageSignatureResultPtr verify(const KesPackageListing &package,
                                               const QString &name = "Demo.kestrixext")
    {
        return KesPackageVerifier::signatureResultForPackage(package, name);
    }
};

} // namespace

TEST(KesPackageVerifierMessageTests, VersionTwoMessageLayout)
{
    const auto package = packageOf({{"Config.json", "{}"}});
    const std::optional<QByteArray> message = KesPackageVerifier::messageV2ForMetadata(
        QVariantMap{{"version", "1"}}, package->sortedPackageFiles());
    ASSERT_TRUE(message);
    // Records end in byte 0x1E: a header with the file count, one record for each metadata entry,
    // an empty record, then one for each file with its SHA-256 in hex, executable flag, size and
    // path. Here the content is 2 bytes and not executable, which gives 0 2 Config.json.
    const QByteArray expected = "kestrixext 1\x1eversion 1\x1e\x1e" +
                                XVDataEncoding::xv_hexString(XVSHA256("{}")).toLatin1() +
                                " 0 2 Config.json\x1e";
    EXPECT_EQ(*message, expected);

    // Keys in byte order, numbers in decimal; without metadata only the first line and the extra separator.
    const auto two = packageOf({{"b", "1"}, {"a/x", "22", true}});
    // B (0x42) sorts before a (0x61), and 2.0 is written as 2. The literals are split after \x1e
    // because a following B, a or b is a hex digit and would be read as part of the escape. The
    // file a/x comes first although b is given first.
    EXPECT_EQ(*KesPackageVerifier::messageV2ForMetadata(
                  QVariantMap{{"b", qint64(-7)}, {"B", "x"}, {"a", 2.0}}, two->sortedPackageFiles()),
              "kestrixext 2\x1e"
              "B x\x1e"
              "a 2\x1e"
              "b -7\x1e\x1e" +
                  XVDataEncoding::xv_hexString(XVSHA256("22")).toLatin1() + " 1 2 a/x\x1e" +
                  XVDataEncoding::xv_hexString(XVSHA256("1")).toLatin1() + " 0 1 b\x1e");
    EXPECT_TRUE(KesPackageVerifier::messageV2ForMetadata(std::nullopt, two->sortedPackageFiles())
                    ->startsWith("kestrixext 2\x1e\x1e"));
    EXPECT_FALSE(KesPackageVerifier::messageV2ForMetadata(std::nullopt, {}));
}

TEST(KesPackageVerifierMessageTests, VersionTwoRefusesAmbiguousRecords)
{
    const auto package = packageOf({{"a.js", "x"}});
    // A key with a space would let the record ver sion 1 be read as key ver with value sion 1. The
    // separator in the second value would make extra 2 look like a record of its own. The boolean
    // and the list are refused for their type.
    for (const QVariantMap &metadata :
         {QVariantMap{{"ver sion", "1"}},
          QVariantMap{{"v", "1\x1e"
                            "extra 2"}},
          QVariantMap{{"v\x1e", "1"}}, QVariantMap{{"v", true}}, QVariantMap{{"v", QVariantList{1}}}}) {
        SCOPED_TRACE(metadata.firstKey().toStdString());
        EXPECT_FALSE(KesPackageVerifier::messageV2ForMetadata(metadata, package->sortedPackageFiles()));
    }
}

TEST(KesPackageVerifierMessageTests, VersionOneSignsLastComponentsOnly)
{
    const auto first = packageOf({{"a/x.js", "1"}, {"b.js", "22"}});
    const auto moved = packageOf({{"A/x.js", "1"}, {"b.js", "22"}});
    const std::optional<QByteArray> message =
        KesPackageVerifier::messageV1ForPackageName("P.kestrixext", first->sortedPackageFiles());
    ASSERT_TRUE(message);
    // The fields are joined by +++: the package name, then the last path component and the
    // contents of each file. Folders are left out, so a/x.js and A/x.js give the same message.
    EXPECT_EQ(*message, "P.kestrixext+++x.js+++1+++b.js+++22");
    EXPECT_EQ(message,
              KesPackageVerifier::messageV1ForPackageName("P.kestrixext", moved->sortedPackageFiles()));
}

TEST_F(KesPackageVerifierTests, DecisionTable)
{
    // 64 bytes is the length of an Ed25519 signature, so a refusal cannot come from the length.
    const QByteArray junkSignature(64, 'j');
    struct Case {
        const char *label;
        std::shared_ptr<KesPackage> package;
        QString name;
        KesPackageSignatureState state;
        // The version whose signature verified, 2 or 1; it is 0 for unsigned and invalid packages.
        qint32 sigId;
        QString logged = {};
    };
    // Unsigned needs the signature file to be absent under its exact name; one that is present but
    // unusable gives Invalid. Version 2 verifies with an empty package name because its message
    // has no name in it. Version 1 is refused both under another name and with an empty one.
    const QList<Case> cases = {
        {"no signature file", packageOf(DemoFiles), "Demo.kestrixext", KesPackageSignatureState::Unsigned, 0},
        {"lower-case signature file is content",
         packageOf({{"a.js", "x"}, {"_signature.plist", plist({{"SignatureV2", junkSignature}})}}),
         "Demo.kestrixext", KesPackageSignatureState::Unsigned, 0},
        {"not a property list", packageOf({{"a.js", "x"}, {"_Signature.plist", "not a plist"}}), "D",
         KesPackageSignatureState::Invalid, 0, "Failed to load signature dictionary"},
        {"root not a dictionary",
         packageOf({{"a.js", "x"},
                    {"_Signature.plist",
                     platform::PropertyList::toData(QVariantList{1}, platform::PropertyList::Format::Xml)}}),
         "D", KesPackageSignatureState::Invalid, 0, "Failed to load signature dictionary"},
        {"no content files", packageOf({{"_Signature.plist", plist({{"SignatureV2", junkSignature}})}}), "D",
         KesPackageSignatureState::Invalid, 0, "No content files"},
        {"version 2 verifies", signedPackage(DemoFiles, DemoMetadata, true, false), "",
         KesPackageSignatureState::Verified, 2},
        {"version 1 verifies", signedPackage(DemoFiles, {}, false, true), "Demo.kestrixext",
         KesPackageSignatureState::Verified, 1},
        {"version 1 with an empty name", signedPackage(DemoFiles, {}, false, true, ""), "",
         KesPackageSignatureState::Invalid, 0},
        {"version 1 under another name", signedPackage(DemoFiles, {}, false, true), "Other.kestrixext",
         KesPackageSignatureState::Invalid, 0},
        {"version 2 decides over version 1",
         [] {
             // Starts from a package whose version 1 signature is good and adds a version 2
             // signature that cannot verify. The Invalid verdict shows that there is no falling
             // back to version 1.
             auto package = signedPackage(DemoFiles, {}, false, true);
             QVariantMap signature =
                 platform::PropertyList::fromData(
                     *package->contentsOfFileWithPath(KesPackageVerifier::SignatureFileName))
                     .toMap();
             signature.insert("SignatureV2", QByteArray(64, 'j'));
             // A package refuses a second file at the same path, so the changed signature file
             // goes into a new package built from DemoFiles.
             QList<TestFile> files = DemoFiles;
             files.append({KesPackageVerifier::SignatureFileName, plist(signature)});
             return packageOf(files);
         }(),
         "Demo.kestrixext", KesPackageSignatureState::Invalid, 0},
        {"metadata not a dictionary",
         packageOf({{"a.js", "x"},
                    {"_Signature.plist", plist({{"SignatureV2", junkSignature}, {"Metadata", "x"}})}}),
         "D", KesPackageSignatureState::Invalid, 0},
        {"signature not data",
         packageOf({{"a.js", "x"}, {"_Signature.plist", plist({{"SignatureV2", "text"}})}}), "D",
         KesPackageSignatureState::Invalid, 0},
        {"neither signature", packageOf({{"a.js", "x"}, {"_Signature.plist", plist({{"Other", 1}})}}), "D",
         KesPackageSignatureState::Invalid, 0},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.label);
        platform::ScopedRecordingSystemLog log;
        const KesPackageSignatureResultPtr result = verify(*item.package, item.name);
        EXPECT_EQ(log.lines(), item.logged.isEmpty()
                                   ? QStringList()
                                   : QStringList{"[ERROR] KesPackageVerifier: " + item.logged});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->state(), item.state);
        EXPECT_EQ(result->sigId(), item.sigId);
        EXPECT_EQ(result->isVerified(), item.state == KesPackageSignatureState::Verified);
        // Only a version 2 result carries metadata; the version 1 message has none in it, and
        // unsigned or invalid results give an empty optional.
        if (item.sigId == 2) {
            EXPECT_EQ(result->sigData(), DemoMetadata);
        } else {
            EXPECT_FALSE(result->sigData());
        }
    }
}

TEST_F(KesPackageVerifierTests, TamperingInvalidatesVersionTwo)
{
    const QVariantMap metadata = DemoMetadata;
    // The untouched package must verify first, or the Invalid results below would prove nothing
    // about the changes.
    ASSERT_TRUE(verify(*signedPackage(DemoFiles, metadata, true, false))->isVerified());
    const QByteArray signatureFile = *signedPackage(DemoFiles, metadata, true, false)
                                          ->contentsOfFileWithPath(KesPackageVerifier::SignatureFileName);

    auto withSignature = [&](QList<TestFile> files) {
        files.append({KesPackageVerifier::SignatureFileName, signatureFile});
        return packageOf(files);
    };
    struct Case {
        const char *label;
        QList<TestFile> files;
    };
    // In the first row {} becomes {], still 2 bytes, so only the SHA-256 gives the change away.
    // The flag goes from 1 to 0, the path changes in case or in folder, and the added empty file
    // raises the count from 3 to 4 and adds a record.
    const QList<Case> cases = {
        {"flipped byte", {{"Config.json", "{]"}, {"bin/run.sh", "#!/bin/sh\n", true}, {"lib/a.js", "a"}}},
        {"executable flag", {{"Config.json", "{}"}, {"bin/run.sh", "#!/bin/sh\n", false}, {"lib/a.js", "a"}}},
        {"letter case", {{"config.json", "{}"}, {"bin/run.sh", "#!/bin/sh\n", true}, {"lib/a.js", "a"}}},
        {"moved file", {{"Config.json", "{}"}, {"bin/run.sh", "#!/bin/sh\n", true}, {"lib2/a.js", "a"}}},
        {"added file",
         {{"Config.json", "{}"}, {"bin/run.sh", "#!/bin/sh\n", true}, {"lib/a.js", "a"}, {"z.js", ""}}},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.label);
        EXPECT_EQ(verify(*withSignature(item.files))->state(), KesPackageSignatureState::Invalid);
    }

    // Changed metadata under the same signature.
    QVariantMap signature = platform::PropertyList::fromData(signatureFile).toMap();
    QVariantMap changed = metadata;
    changed.insert("shortcode", "other");
    // SignatureV2 stays as it was. The message rebuilt from this file has the record shortcode
    // other where the signed one had shortcode demo.
    signature.insert("Metadata", changed);
    QList<TestFile> files = DemoFiles;
    files.append({KesPackageVerifier::SignatureFileName, plist(signature)});
    EXPECT_EQ(verify(*packageOf(files))->state(), KesPackageSignatureState::Invalid);
}

TEST_F(KesPackageVerifierTests, RecordSeparatorInPathIsInvalidEvenWhenSigned)
{
    // Such a path cannot be added to a package, so build the listing by hand, as a stored package might
    // present it.
    class Listing : public KesPackageListing {
    public:
        QList<KesPackageFilePtr> files;
        // Returns the files in the order given, without sorting, and the lookups below find
        // nothing, so the signature file can be found only by going through this list.
        QList<KesPackageFilePtr> sortedPackageFiles() const override { return files; }
        KesPackageFilePtr packageFileWithPath(const QString &) const override { return nullptr; }
        bool containsFileWithPath(const QString &) const override { return false; }
        std::optional<QByteArray> contentsOfFileWithPath(const QString &) const override
        {
            return std::nullopt;
        }
    };
    Listing listing;
    // In a message this one path would read as two records, a.js and then 0 1 b.js. The literal is
    // split because \x1e followed by 0 would be taken as one longer escape.
    listing.files = {std::make_shared<KesPackageFile>(QString("a.js\x1e"
                                                              "0 1 b.js"),
                                                      "x", false)};
    // Signed over a message built without the check: what a forger would present.
    const QByteArray message = "kestrixext 1\x1e\x1e" +
                               XVDataEncoding::xv_hexString(XVSHA256("x")).toLatin1() +
                               " 0 1 a.js\x1e"
                               "0 1 b.js\x1e";
    // The signature is genuine for the message above, which is what this listing would give with
    // no check on paths: one content file of 1 byte. Invalid must therefore come from refusing the
    // separator, not from a failed signature.
    listing.files.prepend(std::make_shared<KesPackageFile>(
        KesPackageVerifier::SignatureFileName, plist({{"SignatureV2", signer().signV2(message)}}), false));
    EXPECT_EQ(verify(listing)->state(), KesPackageSignatureState::Invalid);
}

TEST_F(KesPackageVerifierTests, NulInsideASignatureFileStringIsInvalid)
{
    // A NUL byte inside an XML string used to bring the process down in the property list reader; the
    // file is no valid property list, so the signature is invalid, as for any unreadable file.
    QByteArray signedFile = *signedPackage(DemoFiles, DemoMetadata, true, false)
                                 ->contentsOfFileWithPath(KesPackageVerifier::SignatureFileName);
    // Guards the replacement: without this string in the file, replace() would change nothing and
    // a valid file would be tested.
    ASSERT_TRUE(signedFile.contains("<string>demo</string>"));
    // The length is passed because the constructor would otherwise stop at the NUL: 8 bytes for
    // the opening tag, 5 for the text with its NUL and 9 for the closing tag make 22.
    signedFile.replace("<string>demo</string>", QByteArray("<string>de\0mo</string>", 22));
    for (const QByteArray &signatureFile :
         {signedFile, QByteArray("<?xml version=\"1.0\"?><key>a\0b</key>", 35)}) {
        QList<TestFile> files = DemoFiles;
        files.append({KesPackageVerifier::SignatureFileName, signatureFile});
        platform::ScopedRecordingSystemLog log;
        EXPECT_EQ(verify(*packageOf(files))->state(), KesPackageSignatureState::Invalid);
        EXPECT_EQ(log.lines(),
                  QStringList{"[ERROR] KesPackageVerifier: Failed to load signature dictionary"});
    }
}

TEST_F(KesPackageVerifierTests, KeysFromTheResource)
{
    const QString resources = kestest::makeTempDir();
    QFile file(QDir(resources).filePath(KesPackageVerifier::KeyResourceName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(platform::PropertyList::toData(signer().keys(), platform::PropertyList::Format::Binary));
    file.close();
    // Stands in as the main bundle until the test ends, so the keys are read from the file just
    // written.
    platform::ScopedMainBundle bundle(std::make_shared<platform::FakeBundle>(QVariantMap(), resources));
    const QVariantMap keys = KesPackageVerifier::keyDictionaryFromResource();
    EXPECT_EQ(keys, signer().keys());

    // Without keys every signed package is invalid and unsigned ones stay unsigned.
    KesPackageVerifier::setUpKeys({});
    EXPECT_EQ(verify(*signedPackage(DemoFiles, DemoMetadata, true, false))->state(),
              KesPackageSignatureState::Invalid);
    EXPECT_EQ(verify(*packageOf(DemoFiles))->state(), KesPackageSignatureState::Unsigned);
    // Installs the keys read back from the binary property list, not the signer's own map, so the
    // two checks below show that the loaded keys verify both versions.
    KesPackageVerifier::setUpKeys(keys);
    EXPECT_TRUE(verify(*signedPackage(DemoFiles, DemoMetadata, true, false))->isVerified());
    EXPECT_TRUE(verify(*signedPackage(DemoFiles, {}, false, true))->isVerified());
}

TEST(KesCryptoTests, Ed25519RejectsBadKeysAndSignatures)
{
    const QVariantMap keys = signer().keys();
    const QByteArray key = keys.value("PublicKeyV2").toByteArray();
    const QByteArray signature = signer().signV2("message");
    EXPECT_TRUE(KesCrypto::verifyEd25519WithSignatureData(signature, "message", key));
    EXPECT_FALSE(KesCrypto::verifyEd25519WithSignatureData(signature, "messagE", key));
    // An Ed25519 signature is 64 bytes and its public key 32; this call and the next each pass one
    // that is a byte short and must get false.
    EXPECT_FALSE(KesCrypto::verifyEd25519WithSignatureData(signature.left(63), "message", key));
    EXPECT_FALSE(KesCrypto::verifyEd25519WithSignatureData(signature, "message", key.left(31)));
    EXPECT_FALSE(KesCrypto::isRSAPublicKey(key));
    EXPECT_TRUE(KesCrypto::isRSAPublicKey(keys.value("PublicKeyV1").toByteArray()));
}

// Runs without the fixture and checks only the form of the keys in the installed resources: an RSA
// key, and one of 32 bytes, the length of an Ed25519 public key. No signature is checked with
// them.
TEST(KesPackageVerifierResourceTests, ShippedKeysDecode)
{
    platform::ScopedMainBundle bundle(
        std::make_shared<platform::InstallTreeBundle>(platform::InstallTreeBundle::defaultResourcePath()));
    const QVariantMap keys = KesPackageVerifier::keyDictionaryFromResource();
    EXPECT_TRUE(KesCrypto::isRSAPublicKey(keys.value("PublicKeyV1").toByteArray()));
    EXPECT_EQ(keys.value("PublicKeyV2").toByteArray().size(), 32);
}
