// The install questions' texts: who signed the package (or that nobody did), its version and every
// entitlement it asks for, in plain words, for each kind of question.

#include "Kes/extensions/KesExtensionDescriptor.h"
#include "Kes/extensions/KesPackageSignatureResult.h"
#include "Kes/shell/KesExtensionInstallQuestion.h"

#include <gtest/gtest.h>

namespace {

// The third argument decides the signature: 0 makes an unsigned package, any other number a
// verified one that carries this number as its signer id. The cases below use 2 and 1 for two
// different signing keys.
KesExtensionDescriptorPtr descriptor(const QString &name, const QStringList &entitlements, qint32 sigId,
                                     const QVariantMap &metadata = {})
{
    // The descriptor starts from an empty map, so its name and entitlements come from the two
    // setters below. A version can come in only with the signature's metadata; without it the
    // questions say "no version".
    auto made = std::make_shared<KesExtensionDescriptor>(
        QVariantMap(), KesPackageSignatureResult::resultWithState(sigId ? KesPackageSignatureState::Verified
                                                                        : KesPackageSignatureState::Unsigned,
                                                                  sigId, metadata));
    made->setLocalizedName(name);
    made->setEntitlements(entitlements);
    return made;
}

TEST(KesExtensionInstallQuestion, EachPackageIsDescribedBySignerVersionAndAccess)
{
    // The rows vary the number of entitlements, since the sentence is joined differently for none,
    // two and three. The last row passes script before network and still expects the network part
    // first, so the sentence keeps an order of its own and not the order of the list.
    const struct {
        const char *name;
        KesExtensionDescriptorPtr package;
        const char *signature;
        const char *version;
        const char *access;
    } cases[] = {
        {"unsigned, nothing asked", descriptor("A", {}, 0), "not signed", "no version",
         "It asks for no special access."},
        {"signed, every entitlement",
         descriptor("B", {"network", "script", "dynamic"}, 2, {{"version", "1.4"}}),
         "signed by Harrowind Software", "version 1.4",
         "It asks to send and receive data over the internet, run scripts and programs on this computer and "
         "make up its actions with its own code while it runs."},
        {"the older key, two entitlements", descriptor("C", {"script", "network"}, 1),
         "signed by Harrowind Software (older key)", "no version",
         "It asks to send and receive data over the internet and run scripts and programs on this computer."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The three parts are checked apart here, as lower-case fragments. The longer questions in
        // the next test put them together and begin the signature part with a capital: "not
        // signed" becomes "Not signed".
        EXPECT_EQ(KesExtensionInstallQuestion::signatureDescription(c.package),
                  QString::fromUtf8(c.signature));
        EXPECT_EQ(KesExtensionInstallQuestion::versionDescription(c.package), QString::fromUtf8(c.version));
        EXPECT_EQ(KesExtensionInstallQuestion::accessDescription(c.package), QString::fromUtf8(c.access));
    }
}

TEST(KesExtensionInstallQuestion, EveryQuestionNamesTheExtensionItsSignatureAndItsAccess)
{
    const KesExtensionDescriptorPtr shell = descriptor("Shell Helper", {"script"}, 0);
    // The whole question is compared at once: title, text, the button that goes on and the button
    // that declines. A change to a single word or line break in any of the four shows up here.
    EXPECT_EQ(
        KesExtensionInstallQuestion::unsignedExtension(shell),
        (KesAlertQuestion{"Unsigned Extension",
                          "\"Shell Helper\" is not signed by Harrowind Software. Only install this extension "
                          "if you got it from a source you trust.\n\nIt asks to run scripts and programs on "
                          "this computer.",
                          "Install \"Shell Helper\"", "Don't Install"}));
    // The two 2s mean different things: the third argument is the signer id, the one in the map is
    // the version, which the replace question below shows as "version 2".
    const KesExtensionDescriptorPtr signedOne = descriptor("Web Helper", {"network"}, 2, {{"version", "2"}});
    // The source "a link" is not quoted in the expected text; the question speaks of a web page or
    // another program instead.
    EXPECT_EQ(
        KesExtensionInstallQuestion::installFromSource(signedOne, "a link"),
        (KesAlertQuestion{"Install Extension?",
                          "A web page or another program asks Kestrix to install \"Web Helper\". Install it "
                          "only if you trust where it came from.\n\nSigned by Harrowind Software. It asks "
                          "to send and receive data over the internet.",
                          "Install", "Don't Install"}));
    // The new package goes first and the installed one second, while the text describes them the
    // other way round. Swapping the arguments would present the unsigned package as the one
    // already there. The source text is quoted as it stands, in brackets.
    EXPECT_EQ(
        KesExtensionInstallQuestion::replaceExtension(shell, signedOne, "a file (W.kestrixextz)"),
        (KesAlertQuestion{"Replace Extension?",
                          "\"Shell Helper\" is already installed (a file (W.kestrixextz)). The new package "
                          "would take over its actions, options and secrets.\n\nInstalled: Signed by "
                          "Harrowind Software, version 2. It asks to send and receive data over the "
                          "internet.\nNew: Not signed, no version. It asks to run scripts and programs on "
                          "this computer.",
                          "Replace", "Don't Replace"}));
    // The signer id alone counts: 2 and 2 match although names and versions differ, 2 and 1 do
    // not. An unsigned package has no key to share, so it does not even match itself.
    EXPECT_TRUE(KesExtensionInstallQuestion::signedBySameKey(signedOne, descriptor("X", {}, 2)));
    EXPECT_FALSE(KesExtensionInstallQuestion::signedBySameKey(signedOne, descriptor("X", {}, 1)));
    EXPECT_FALSE(KesExtensionInstallQuestion::signedBySameKey(shell, shell));
}

// The question about a synced package names the machine it came from: by its own name when it gives one,
// else by the start of its identifier, else only as another machine.
TEST(KesExtensionInstallQuestion, ASyncedPackagesQuestionNamesTheMachineItCameFrom)
{
    // Unsigned and without entitlements, so the end of the text is the same in every row and only
    // the sentence about the arrival changes.
    const KesExtensionDescriptorPtr planted = descriptor("Planted", {}, 0);
    // The first row gives both a name and an identifier, and the name wins. The second shows the
    // first six characters of the identifier, 3f2a9c. With neither, the brackets are left out
    // altogether.
    const struct {
        const char *name;
        QString machineName;
        QString machineIdentifier;
        const char *arrival;
    } cases[] = {
        {"named", "laptop", "3f2a9c0d11223344556677889900aabb",
         "\"Planted\" was installed on another machine (\"laptop\") that shares your sync folder, and has "
         "not "
         "run on this one. "},
        {"known by its identifier", QString(), "3f2a9c0d11223344556677889900aabb",
         "\"Planted\" was installed on another machine (3f2a9c) that shares your sync folder, and has not "
         "run "
         "on this one. "},
        {"unknown", QString(), QString(),
         "\"Planted\" was installed on another machine that shares your sync folder, and has not run on this "
         "one. "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The arrival sentence stands before the usual text for an unsigned package, with that
        // question's title and buttons. Its trailing space is part of the comparison, as it
        // separates the two sentences.
        EXPECT_EQ(KesExtensionInstallQuestion::syncedExtension(planted, c.machineName, c.machineIdentifier),
                  (KesAlertQuestion{"Unsigned Extension",
                                    QString::fromUtf8(c.arrival) +
                                        "\"Planted\" is not signed by Harrowind Software. Only install this "
                                        "extension if you got it from a source you trust.\n\nIt asks for no "
                                        "special access.",
                                    "Install \"Planted\"", "Don't Install"}));
    }
}

} // namespace
