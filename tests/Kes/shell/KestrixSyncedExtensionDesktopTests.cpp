// An unsigned extension another machine installed reaches the running program through the sync folder:
// the program asks the user (here through the accessibility bus, which carries its widgets in the test
// desktop), naming the machine it came from, before the extension runs on this machine, and records the
// answer in this machine's settings.
// Until then its action stands in the bar dimmed, as needing confirmation: a press asks the question and
// runs nothing; once confirmed, the action runs.

#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include "Kes/extensions/KesExtensionStaticConfigLoader.h"
#include "Kes/extensions/KesPackage.h"
#include "Kes/extensions/KesPackageInstallContext.h"
#include "Kes/extensions/KesPackageLoader.h"
#include "Kes/extensions/KesRuntimeFolders.h"
#include "Kes/extensions/KesTamberStaticConfigLoader.h"
#include "Kes/shell/core/KesCoreDataManager.h"
#include "Kes/shell/core/KesStoreModel.h"
#include "Kes/shell/core/KesdLayoutItem.h"
#include "Platform/store/DecimalNumber.h"
#include "Platform/plist/PropertyList.h"
#include "Platform/store/PersistentContainer.h"
#include "Platform/store/linux/FolderStoreMirrorService.h"
#include "XVKit/XVUIElement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

// For the slow steps such as starting the program and the first question; steps that should be
// quick pass shorter limits of their own.
constexpr int kGuardMs = 90000; // only guards against a hang

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Keeps the mirror it makes, so that the test can run it.
class KeepingService : public platform::FolderStoreMirrorService {
public:
    using FolderStoreMirrorService::FolderStoreMirrorService;
    // Called when a container loads a store that has mirror options. The base class builds the
    // mirror, and the cast keeps it in its concrete type so that the test can call synchronize()
    // on it. Should the type not match, the result is null, which installOnAnotherMachine() checks
    // for.
    std::shared_ptr<platform::StoreMirror> makeMirror(const platform::StoreMirrorOptions &options) override
    {
        last = std::dynamic_pointer_cast<platform::FolderStoreMirror>(
            FolderStoreMirrorService::makeMirror(options));
        return last;
    }
    // Shares ownership with the container's side, and holds the latest mirror only: another call
    // of makeMirror() replaces it.
    std::shared_ptr<platform::FolderStoreMirror> last;
};

QString screenshot(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + s("/artefacts");
    QDir().mkpath(dir);
    const QString path = dir + s("/") + name + s(".png");
    // Window id 0 stands for the whole screen, so the picture also takes in windows of other
    // processes, such as the program's question.
    QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(path);
    return path;
}

/// The visible element of the process whose role and title match, searched over the bus.
XVUIElementRef findInApp(qint64 pid, const QString &role, const QString &title, int timeoutMs)
{
    // Stays null when the time runs out, so callers must check the result before they use it.
    XVUIElementRef found;
    kestest::pumpUntil(
        [&] {
            const XVUIElementRef app = XVUIElement::applicationElementForPid(qint32(pid));
            // A program that has just started may not be on the bus yet. That counts as not found,
            // and the next poll tries again.
            if (!app)
                return false;
            // The walk goes at most twelve levels deep and stops at the first match, so with two
            // equal elements the one met first is returned. Role and title must match exactly.
            app->enumerateDescendentsToDepth(
                12, [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *stop) {
                    if (e->role() == role && e->title() == title) {
                        found = e;
                        *stop = true;
                    }
                });
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

/// Every text the process shows in static texts right now, joined by newlines.
QString shownTexts(qint64 pid)
{
    // A single look without waiting, so callers that expect a text to come or go poll this
    // function. A process that is not on the bus gives an empty string.
    QStringList texts;
    if (const XVUIElementRef app = XVUIElement::applicationElementForPid(qint32(pid)))
        app->enumerateDescendentsToDepth(
            12, [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *) {
                if (e->role() == QLatin1String("AXStaticText")) {
                    const QString value = e->stringAttributeWithName(QStringLiteral("AXValue"));
                    // Some static texts carry their words in the value and others only in the
                    // title, so the title stands in when the value is empty.
                    texts << (value.isEmpty() ? e->title() : value);
                }
            });
    return texts.join(QLatin1Char('\n'));
}

// The test process plays two parts. First it is the other machine: installOnAnotherMachine()
// installs the extension into a store of its own and exports it to m_folder. Then it is the user
// of this machine: start() runs the program on that folder, and the test looks at and presses its
// widgets. The results are read from the program's output and from its settings file.
class KestrixSyncedExtensionDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        ASSERT_TRUE(QFileInfo(m_program).isExecutable()) << "build the Kestrix target first";
    }
    void TearDown() override
    {
        // The mirror service is shared by the whole process and the test's own one refers to this
        // fixture, so it is taken out before the fixture goes away.
        platform::StoreMirrorService::install(m_previousService);
        if (m_kestrix.state() == QProcess::Running) {
            m_kestrix.terminate();
            if (!m_kestrix.waitForFinished(kGuardMs))
                m_kestrix.kill();
        }
        // Read once more after the program has been told to end, so that its last lines are part
        // of what a failure prints.
        readOutput();
        if (HasFailure())
            std::cerr << m_output.toStdString() << std::endl;
    }

    /// Another machine installs the unsigned extension "Planted" and exports it to the folder.
    void installOnAnotherMachine()
    {
        KesExtensionStaticConfigLoader::setShared(std::make_shared<KesTamberStaticConfigLoader>());
        KesRuntimeFolders::setRuntimeRootForTesting(kestest::makeTempDir());
        // The folder is given as a function that reads m_folder when called, not as a fixed path,
        // so the fixture must outlive the use of this service.
        auto service = std::make_shared<KeepingService>([this] { return m_folder; }, m_mirrorSettings());
        // Has to come before the stores are loaded, because loading is what asks the installed
        // service for a mirror. The check of service->last below depends on this order.
        platform::StoreMirrorService::install(service);
        auto container = std::make_shared<platform::PersistentContainer>(
            s("Kestrix"), KesStoreModel::modelNamed(s("Kestrix")));
        // A store in a temporary folder of its own, apart from m_home, so the program can get the
        // extension only through m_folder.
        platform::StoreDescription description =
            platform::StoreDescription::file(kestest::makeTempDir() + s("/Kestrix.sqlite"));
        description.remoteChangeNotifications = true;
        description.mirrorOptions = platform::StoreMirrorOptions{s("iCloud.com.harrowind.kestrix")};
        container->setPersistentStoreDescription(description);
        KesErrorPtr error;
        ASSERT_TRUE(container->loadPersistentStores(&error)) << error->description().toStdString();
        ASSERT_TRUE(service->last);
        const auto context = container->viewContext();
        context->setTransactionAuthor(KesCoreDataManager::kTransactionAuthor);
        auto package = std::make_shared<KesPackage>();
        ASSERT_TRUE(package->addEntryWithPath(
            s("Config.ts"),
            "// #kestrix.name: Planted\n// #kestrix.identifier: com.example.planted\n"
            "export const actions = [{title: 'Planted', after: 'paste-result', code(): string { return "
            "'planted'; }}];\n",
            false));
        bool inserted = false;
        ASSERT_TRUE(KesPackageLoader::upsertExtensionFromPackage(
            package, context, &inserted, KesPackageInstallContext::contextWithInstallMethod(2, {}, {}),
            KesSignaturePolicyStrict, &error))
            << (error ? error->description().toStdString() : "");
        // Sort keys 1 and 2 put the extension's action before Copy. Without the flag only the
        // extension is exported, which is enough to bring up the question.
        if (m_withLayoutAction) {
            // Its install there put its action into the layout, first in the bar.
            auto row = context->insert<KesdLayoutItem>();
            row->setIdentifier(s("SYNC-planted"));
            row->setKind(1);
            row->setProviderIdentifier(s("com.example.planted"));
            row->setEnabled(true);
            row->setCanonical(true);
            row->setSortKey(platform::DecimalNumber::fromInteger(1));
            auto copy = context->insert<KesdLayoutItem>();
            copy->setIdentifier(s("SYNC-copy"));
            copy->setKind(1);
            copy->setProviderIdentifier(s("app.kestrix.builtin.copy"));
            copy->setEnabled(true);
            copy->setCanonical(true);
            copy->setSortKey(platform::DecimalNumber::fromInteger(2));
        }
        ASSERT_TRUE(context->save(&error)) << error->description().toStdString();
        // The mirror does no background work here, so the save alone leaves the folder untouched.
        // This call exports what was saved, and by the time it returns the folder is ready for
        // start().
        ASSERT_TRUE(service->last->synchronize(&error)) << error->description().toStdString();
        container->removePersistentStores();
        KesRuntimeFolders::setRuntimeRootForTesting(QString());
        KesExtensionStaticConfigLoader::setShared(nullptr);
    }

    static platform::FolderStoreMirror::Settings m_mirrorSettings()
    {
        platform::FolderStoreMirror::Settings settings;
        // Switched off so that the export happens at one known point, when the test calls
        // synchronize().
        settings.background = false;
        // The program's question repeats this name, and the first test looks for "laptop" in its
        // text.
        settings.machineName = s("laptop");
        return settings;
    }

    // Writes the settings and launches the program on the test desktop. The extension should be in
    // the folder by then, so installOnAnotherMachine() is called first.
    void start()
    {
        ASSERT_TRUE(QDir().mkpath(m_home + s("/run")));
        QFile::setPermissions(m_home + s("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(QDir().mkpath(m_home + s("/config/kestrix")));
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(platform::PropertyList::toData(
            QVariantMap{{s("EnableICloudSync"), true}, {s("SyncFolder"), m_folder}},
            platform::PropertyList::Format::Xml));
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(s("XDG_DATA_HOME"), m_home + s("/data"));
        env.insert(s("XDG_CACHE_HOME"), m_home + s("/cache"));
        env.insert(s("XDG_CONFIG_HOME"), m_home + s("/config"));
        env.insert(s("XDG_RUNTIME_DIR"), m_home + s("/run"));
        // The program must draw real windows here, so a platform choice inherited from the
        // environment, such as offscreen, is dropped.
        env.remove(s("QT_QPA_PLATFORM"));
        env.remove(s("KESTRIX_RESOURCE_DIR"));
        m_kestrix.setProcessEnvironment(env);
        // Both channels go into one stream, so readOutput() gets log lines and other messages in
        // the order they arrive.
        m_kestrix.setProcessChannelMode(QProcess::MergedChannels);
        m_kestrix.start(m_program, {});
        ASSERT_TRUE(m_kestrix.waitForStarted(kGuardMs));
    }

    QString settingsPath() const { return m_home + s("/config/kestrix/com.harrowind.kestrix.plist"); }
    // Reads the settings file afresh on each call, since the program writes its answers there
    // while the test runs. A file that cannot be opened or has no such key gives an empty map,
    // which callers see as not confirmed.
    QVariantMap confirmedPackages() const
    {
        QFile file(settingsPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return platform::PropertyList::fromData(file.readAll())
            .toMap()
            .value(s("ConfirmedExtensionPackages"))
            .toMap();
    }
    // Output only reaches m_output through this call, so it has to come before a check of that
    // log, and inside the loop when polling.
    void readOutput() { m_output += m_kestrix.readAll(); }

    QString m_program = QCoreApplication::applicationDirPath() + s("/Kestrix");
    QString m_home = kestest::makeTempDir();
    QString m_folder = kestest::makeTempDir();
    // Taken while the fixture is built, before a test can install its own service, so TearDown()
    // can put back what was there.
    std::shared_ptr<platform::StoreMirrorService> m_previousService =
        platform::StoreMirrorService::installed();
    QProcess m_kestrix;
    QByteArray m_output;
    // Read by installOnAnotherMachine(), so it must be set before that call.
    bool m_withLayoutAction = false;
};

TEST_F(KestrixSyncedExtensionDesktop, AnUnsignedExtensionFromAnotherMachineRunsOnlyOnceConfirmed)
{
    installOnAnotherMachine();
    start();
    const QString button = s("Install \"Planted\"");
    // The first start, the first sync and the question all fall within this one wait, hence the
    // long limit.
    const XVUIElementRef install = findInApp(m_kestrix.processId(), s("AXButton"), button, kGuardMs);
    readOutput();
    ASSERT_TRUE(install) << "the program asks before the extension runs\n" << m_output.toStdString();
    // The machine's name in brackets comes from m_mirrorSettings(): it travelled through the
    // folder with the extension.
    const QString text =
        s("\"Planted\" was installed on another machine (\"laptop\") that shares your sync folder, "
          "and has not run on this one.");
    // The button can be on the bus before the question's text is, so the text gets a wait of its
    // own.
    ASSERT_TRUE(kestest::pumpUntil([&] { return shownTexts(m_kestrix.processId()).contains(text); }, 10000))
        << shownTexts(m_kestrix.processId()).toStdString();
    EXPECT_TRUE(findInApp(m_kestrix.processId(), s("AXButton"), s("Don't Install"), 5000));
    std::cerr << "screenshot: " << screenshot(s("synced-extension-question")).toStdString() << std::endl;
    // The log line may reach the pipe after the question is on screen.
    EXPECT_TRUE(kestest::pumpUntil(
        [&] {
            readOutput();
            return m_output.contains(
                "Extension com.example.planted arrived through sync and waits for confirmation");
        },
        5000));
    // A missing key gives an invalid value, which counts as null: merely showing the question must
    // not record an answer.
    EXPECT_TRUE(confirmedPackages().value(s("com.example.planted")).isNull()) << "not confirmed yet";

    // Pressed through the accessibility bus, with no pointer involved; the bar tests below use
    // real clicks.
    install->performAction(QStringLiteral("AXPress"));
    EXPECT_TRUE(kestest::pumpUntil([&] { return !shownTexts(m_kestrix.processId()).contains(text); }, 10000))
        << "the question closes";
    // The file may be written a little after the window closes. The test asks only that something
    // is recorded for this extension and leaves open what it is.
    EXPECT_TRUE(kestest::pumpUntil(
        [&] { return !confirmedPackages().value(s("com.example.planted")).toString().isEmpty(); }, 20000))
        << "the answer is kept in this machine's settings";
    EXPECT_EQ(m_kestrix.state(), QProcess::Running);
}

/// The clipboard as the user has it: its TARGETS and every target's bytes.
QMap<QString, QByteArray> clipboardContents()
{
    QMap<QString, QByteArray> contents;
    // The owner of an X11 clipboard lists the types it offers under TARGETS, and each type then
    // has to be fetched with a request of its own.
    const QByteArray targets = kestest::xclipRead(s("TARGETS"));
    for (const QByteArray &target : targets.split('\n')) {
        const QString name = QString::fromLatin1(target.trimmed());
        // These three are part of the selection protocol and not content the user copied.
        // TIMESTAMP, for one, changes whenever the clipboard gets a new owner, which would make
        // equal contents look different.
        if (!name.isEmpty() && name != QLatin1String("TARGETS") && name != QLatin1String("TIMESTAMP") &&
            name != QLatin1String("MULTIPLE"))
            contents.insert(name, kestest::xclipRead(name));
    }
    // The raw list is kept as well, so comparing two of these maps also notices a type that was
    // added or an order that changed.
    contents.insert(s("TARGETS"), targets);
    return contents;
}

// Adds a second application with text in it, so that the bar can be brought up as a user would. A
// test selects words with showBar(), finds an action with button(), presses it with click() and
// closes the bar with dismiss(). The flag set here makes the other machine export the actions that
// belong in that bar.
class KestrixSyncedExtensionBarDesktop : public KestrixSyncedExtensionDesktop {
protected:
    void SetUp() override
    {
        KestrixSyncedExtensionDesktop::SetUp();
        // A fatal failure in the base SetUp() only returns from that method, so it has to be
        // checked here before the rest relies on the desktop.
        if (HasFatalFailure())
            return;
        m_withLayoutAction = true;
        kestest::TestApp::Options options;
        options.text = s("alpha beta gamma delta epsilon zeta eta theta iota kappa");
        m_app = std::make_unique<kestest::TestApp>(options);
        ASSERT_TRUE(m_app->isReady());
        m_text = kestest::findInApp(
            qint32(m_app->pid()),
            [](const XVUIElementRef &e) {
                return e->title() == QLatin1String("Text") && e->role() == QLatin1String("AXTextArea");
            },
            10000);
        ASSERT_TRUE(m_text) << "the text widget is on the accessibility bus";
    }

    // Searches the program's own widgets, the bar as well as the question, not the text
    // application. It returns null when the time runs out, which the tests also use to see that a
    // button has gone.
    XVUIElementRef button(const QString &title, int timeoutMs = 5000)
    {
        return findInApp(m_kestrix.processId(), s("AXButton"), title, timeoutMs);
    }

    /// Drags over "beta gamma" until the bar shows beside it.
    bool showBar()
    {
        // The drag runs along the first line of text. With the widget at (100, 200) it goes from
        // (140, 212) to (220, 212), which should cover "beta gamma"; the last test checks the
        // words before it counts on them.
        const QRectF frame = m_text->frame();
        // A drag can come too early for the program to notice, so it is repeated up to ten times
        // with 1.5 seconds for each, about 15 seconds in all before this gives up.
        for (int attempt = 0; attempt < 10; ++attempt) {
            kestest::dragFrom(frame.topLeft() + QPointF(40, 12), frame.topLeft() + QPointF(120, 12));
            if (kestest::pumpUntil([] { return !kestest::popupWindowFrame().isEmpty(); }, 1500)) {
                kestest::pumpFor(300); // the fade-in
                return true;
            }
        }
        return false;
    }

    // Uses the real pointer, so the click lands on whatever is on top at the element's centre. The
    // short pause lets the program see the pointer arrive before the button goes down.
    void click(const XVUIElementRef &element)
    {
        ASSERT_TRUE(element);
        kestest::moveTo(element->frame().center());
        kestest::pumpFor(120);
        kestest::xdotool({s("click"), s("1")});
    }

    /// Dismisses the bar by clicking into the text below its line.
    void dismiss()
    {
        const QRectF frame = m_text->frame();
        // Twenty pixels in from the lower right corner. For a widget of 400 by 300 at (100, 200)
        // that is (480, 480), well away from the first line where the selection is.
        kestest::moveTo(frame.topLeft() + QPointF(frame.width() - 20, frame.height() - 20));
        kestest::pumpFor(100);
        kestest::xdotool({s("click"), s("1")});
        kestest::pumpUntil([] { return kestest::popupWindowFrame().isEmpty(); }, 3000);
        kestest::pumpFor(600); // past the double-click interval
    }

    // Asks the widget over the bus on each call, so it shows what the application holds now and
    // can be polled.
    QString shownText() const { return m_text->stringAttributeWithName(s("AXValue")); }

    std::unique_ptr<kestest::TestApp> m_app;
    XVUIElementRef m_text;
};

TEST_F(KestrixSyncedExtensionBarDesktop, AWaitingExtensionsActionShowsMarkedAndAsksInsteadOfRunning)
{
    installOnAnotherMachine();
    start();
    // Has to equal the text given to the application in SetUp(), because later checks compare the
    // whole content with it.
    const QString text = s("alpha beta gamma delta epsilon zeta eta theta iota kappa");
    // The description of a waiting action is its title, a line break and the reason. Once
    // confirmed, the title alone is left.
    const QString marked = s("Planted\nNeeds your confirmation before it runs on this computer");
    const QString installTitle = s("Install \"Planted\"");
    // The question the sync update asks at once: put off for now.
    ASSERT_TRUE(button(s("Don't Install"), kGuardMs)) << "the program asks at start";
    click(button(s("Don't Install")));
    // The short limit matters inside the poll: while the question is open the button is found at
    // once, and once it is gone the lookup gives up after 200 ms, not the default five seconds.
    ASSERT_TRUE(kestest::pumpUntil([&] { return !button(installTitle, 200); }, 10000))
        << "the question closes";
    // Puts known content on the clipboard before the bar is used, as the reference for showing
    // that a refused press copies nothing and that a paste gives the content back.
    ASSERT_TRUE(kestest::xclipWrite("the user's clipboard"));
    const QMap<QString, QByteArray> clipboard = clipboardContents();
    ASSERT_EQ(clipboard.value(s("UTF8_STRING")), QByteArray("the user's clipboard"));

    // Still waiting: its action stands in the bar, dimmed, its tip saying why.
    ASSERT_TRUE(showBar()) << m_output.toStdString();
    const XVUIElementRef planted = button(s("Planted"));
    ASSERT_TRUE(planted) << "the waiting extension's action is in the bar";
    EXPECT_EQ(planted->stringAttributeWithName(s("AXDescription")), marked);
    std::cerr << "screenshot: " << kestest::saveScreenshot(s("synced-extension-marked-in-bar")).toStdString()
              << std::endl;

    // A press asks the question and runs nothing: the text and the clipboard stay as they were.
    click(planted);
    ASSERT_TRUE(button(installTitle, 10000)) << "the press asks for the confirmation";
    std::cerr << "screenshot: " << kestest::saveScreenshot(s("synced-extension-asked-from-bar")).toStdString()
              << std::endl;
    // The checks below expect that nothing happened, which would be true at once. The second gives
    // an action that ran by mistake time to show its effect.
    kestest::pumpFor(1000);
    EXPECT_EQ(shownText(), text);
    EXPECT_EQ(clipboardContents(), clipboard);
    EXPECT_TRUE(confirmedPackages().value(s("com.example.planted")).isNull());

    // Declined: it stays marked.
    click(button(s("Don't Install")));
    ASSERT_TRUE(kestest::pumpUntil([&] { return !button(installTitle, 200); }, 10000));
    dismiss();
    ASSERT_TRUE(showBar());
    ASSERT_TRUE(button(s("Planted")));
    // Looked up again in the newly opened bar, so the mark is read from the present button and not
    // from an element of the bar that was closed.
    EXPECT_EQ(button(s("Planted"))->stringAttributeWithName(s("AXDescription")), marked);
    EXPECT_EQ(shownText(), text);

    // Confirmed: the next press runs the action, which puts its text in place of the selection.
    click(button(s("Planted")));
    ASSERT_TRUE(button(installTitle, 10000));
    click(button(installTitle));
    EXPECT_TRUE(kestest::pumpUntil(
        [&] { return !confirmedPackages().value(s("com.example.planted")).toString().isEmpty(); }, 20000))
        << "the answer is kept in this machine's settings";
    // Only the question was answered. The press that brought it up is not carried out afterwards,
    // so the user has to press the action again.
    EXPECT_EQ(shownText(), text) << "confirming runs nothing by itself";
    dismiss();
    ASSERT_TRUE(showBar());
    const XVUIElementRef confirmed = button(s("Planted"));
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->stringAttributeWithName(s("AXDescription")), s("Planted"));
    std::cerr << "screenshot: "
              << kestest::saveScreenshot(s("synced-extension-confirmed-in-bar")).toStdString() << std::endl;
    // The exact selection is read from the widget because a drag by pixels may take in a space at
    // the edge. The next check allows for that, and the replacement below uses precisely what was
    // selected.
    const QString selected = m_text->selectedText();
    ASSERT_EQ(selected.trimmed(), s("beta gamma"));
    click(confirmed);
    EXPECT_TRUE(kestest::pumpUntil(
        [&] { return shownText() == QString(text).replace(selected, s("planted")); }, 10000))
        << shownText().toStdString();
    // The paste's restore adds the program's transient marker and the text's other names; every type the
    // user had comes back with its bytes.
    const auto restored = [&] {
        const QMap<QString, QByteArray> now = clipboardContents();
        // Walks the types the user had and looks each one up in the present clipboard. A type that
        // was lost comes back as empty bytes and so differs from its old content, while types that
        // were added are not looked at.
        for (auto it = clipboard.cbegin(); it != clipboard.cend(); ++it) {
            if (it.key() != QLatin1String("TARGETS") && now.value(it.key()) != it.value())
                return false;
        }
        return true;
    };
    // The text can change before the old clipboard is back, so the restored content is polled for
    // and not checked once.
    EXPECT_TRUE(kestest::pumpUntil(restored, 5000)) << "the user's clipboard comes back after the paste";
    readOutput();
    EXPECT_EQ(m_kestrix.state(), QProcess::Running);
}

} // namespace
