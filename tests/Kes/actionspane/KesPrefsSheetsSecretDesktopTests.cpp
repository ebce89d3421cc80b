// A secret option typed into its masked field in the running program's action settings sheet goes to the
// Secret Service (the test desktop's keyring) and nowhere else: no file the program wrote under its home
// and runtime folder, no line of its output, neither CLIPBOARD nor PRIMARY, and not the masked field's
// text as assistive tools read it. The action still gets the secret when it runs.

#include "PrefsSheetsDesktopFixture.h"

#include "Kes/extensions/KesKeychainHelper.h"
#include "Platform/keychain/Keychain.h"

#include <QUuid>

namespace {

using namespace sheetsdesktop;

class KesPrefsSheetsSecretDesktop : public PrefsSheetsDesktop {};

/// The Secret Service items of the program whose data is the secret, as "account" lines.
QStringList keyringItemsHolding(const QString &secret)
{
    QStringList accounts;
    const std::shared_ptr<platform::Keychain> keychain = platform::Keychain::shared();
    const platform::Keychain::ListResult listed = keychain->list(KesKeychainHelper::kService);
    for (const platform::Keychain::Item &item : listed.items)
        if (keychain->find(KesKeychainHelper::kService, item.account, item.synchronizable).data ==
            secret.toUtf8())
            accounts << item.account;
    return accounts;
}

TEST_F(KesPrefsSheetsSecretDesktop, ATypedSecretGoesToTheKeyringOnly)
{
    // A secret no earlier run can have left anywhere.
    const QString secret = s("kx") + QUuid::createUuid().toString(QUuid::Id128).left(20);
    ASSERT_TRUE(keyringItemsHolding(secret).isEmpty());
    start();
    const QString snippet =
        writeFile(s("secret.js"),
                  "// #kestrix.name: Secret Demo\n"
                  "// #kestrix.identifier: com.example.secret-demo\n"
                  "// #kestrix.options:\n"
                  "// #kestrix.  - identifier: apikey\n"
                  "// #kestrix.    type: secret\n"
                  "exports.actions = [{title: 'Secret Demo', after: 'paste-result', code(input, a, b) {\n"
                  "    const options = a && 'apikey' in a ? a : b;\n"
                  "    return input.text + '=' + String(options.apikey).length;\n"
                  "}}];\n");
    ASSERT_TRUE(install(snippet));
    ASSERT_TRUE(windowsShown(2, 15000));
    closeSheet();
    ASSERT_TRUE(kestest::xclipWrite("the user's clipboard"));
    const QMap<QString, QByteArray> clipboard = clipboardContents();
    ASSERT_EQ(clipboard.value(s("UTF8_STRING")), QByteArray("the user's clipboard"));

    openActionSettings(s("secret demo"));
    const XVUIElementRef field = fieldBelow(s("apikey"));
    ASSERT_TRUE(field) << shownTexts().toStdString();
    click(field);
    type(secret);
    // Selected in the field as a user selects a word to check it: nothing reaches PRIMARY.
    key(s("ctrl+a"));
    kestest::pumpFor(300);
    shoot(s("sheets-secret-typed"));
    EXPECT_FALSE(field->stringAttributeWithName(s("AXValue")).contains(secret));
    EXPECT_FALSE(field->stringAttributeWithName(s("AXSelectedText")).contains(secret));
    EXPECT_FALSE(QString::fromUtf8(kestest::runTool(s("xclip"), {s("-o"), s("-selection"), s("primary")}))
                     .contains(secret));
    closeSheet(); // Ctrl+W commits the field

    // Stored in the Secret Service, under the action's item.
    EXPECT_TRUE(kestest::pumpUntil([&] { return keyringItemsHolding(secret).size() == 1; }, 10000));
    const QStringList accounts = keyringItemsHolding(secret);
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_TRUE(accounts.first().startsWith(s("item#")) && accounts.first().endsWith(s("#apikey")))
        << accounts.first().toStdString();

    // The action runs with it: the pasted text carries its length, not the secret.
    PopupRun run(s("metre"));
    ASSERT_TRUE(run.app().isReady());
    ASSERT_TRUE(run.press(m_kestrix.pid(), s("Secret Demo"))) << m_kestrix.output().toStdString();
    EXPECT_TRUE(kestest::pumpUntil(
        [&] { return run.app().lastText() == s("metre=") + QString::number(secret.size()); }, 8000))
        << run.app().lastText().toStdString();
    EXPECT_TRUE(kestest::pumpUntil([&] { return clipboardKeeps(clipboard); }, 3000))
        << describe(clipboardContents());
    run.dismiss();

    // And nowhere else: the selections, the program's output, every file under its home and runtime
    // folder (the store and its journal, settings, caches, logs), the keyring's file in the clear.
    for (const char *selection : {"clipboard", "primary"}) {
        SCOPED_TRACE(selection);
        for (const QByteArray &bytes : clipboardContents(s(selection)))
            EXPECT_FALSE(QString::fromUtf8(bytes).contains(secret));
    }
    m_kestrix.stop(); // the store's journal is written back
    EXPECT_FALSE(m_kestrix.output().contains(secret));
    EXPECT_EQ(filesContaining(m_kestrix.home(), secret), QStringList());
    const QString keyrings = qEnvironmentVariable("KES_TEST_KEYRING_DIR");
    ASSERT_FALSE(keyrings.isEmpty());
    EXPECT_EQ(filesContaining(keyrings, secret), QStringList());
    EXPECT_EQ(keyringItemsHolding(secret).size(), 1) << "the secret outlives the program in the keyring";
    const std::shared_ptr<platform::Keychain> keychain = platform::Keychain::shared();
    for (const platform::Keychain::Item &item : keychain->list(KesKeychainHelper::kService).items)
        if (accounts.contains(item.account))
            keychain->remove(KesKeychainHelper::kService, item.account, item.synchronizable);
}

} // namespace
