// The built Kestrix started on a damaged store, as a user would find it after another program or a disk
// fault wrote to it: a row whose parent folder is gone, a row under an action, an unreadable and a
// missing sort key, a row without an identifier and two sharing one, a canonical twin the user renamed,
// and an action trashed long ago whose secret is still in the keyring. Start-up's repairs must leave the
// bar showing every live action of the user in a stable order, every row with an identifier of its own,
// and the old secret gone. Screenshots are left in artefacts/ beside the test binary.

#include "Kes/extensions/KesKeychainHelper.h"
#include "Kes/shell/core/KesStoreModel.h"
#include "Kes/shell/core/KesdLayoutItem.h"
#include "Platform/keychain/Keychain.h"
#include "Platform/plist/PropertyList.h"
#include "Platform/store/DecimalNumber.h"
#include "Platform/store/ObjectContext.h"
#include "Platform/store/PersistentContainer.h"
#include "XVKit/XVUIElement.h"
#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <iostream>
#include <memory>

namespace {

using kestest::dragFrom;
using kestest::findInApp;
using kestest::moveTo;
using kestest::popupWindowFrame;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

const QString kSecretAccount = s("item#07old#token");

std::shared_ptr<platform::PersistentContainer> openStore(const QString &path)
{
    auto container = std::make_shared<platform::PersistentContainer>(s("Kestrix"),
                                                                     KesStoreModel::modelNamed(s("Kestrix")));
    container->setPersistentStoreDescription(platform::StoreDescription::file(path));
    KesErrorPtr error;
    if (!container->loadPersistentStores(&error)) {
        ADD_FAILURE() << error->description().toStdString();
        return nullptr;
    }
    return container;
}

/// Writes behind the store's back, with its decimal collation (the sort key index needs it).
bool damage(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
              SQLITE_OK;
    ok = ok && sqlite3_create_collation_v2(
                   db, "kes_decimal", SQLITE_UTF8, nullptr,
                   [](void *, int aLength, const void *a, int bLength, const void *b) {
                       return platform::DecimalNumber::compareText(
                           QString::fromUtf8(static_cast<const char *>(a), aLength),
                           QString::fromUtf8(static_cast<const char *>(b), bLength));
                   },
                   nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

class KesLayoutRepairsDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable())
            << "build the Kestrix target first";
        platform::Keychain::setShared(nullptr); // the desktop's Secret Service
        kestest::TestApp::Options options;
        options.text = s("alpha beta gamma delta epsilon zeta eta theta iota kappa");
        m_app = std::make_unique<kestest::TestApp>(options);
        ASSERT_TRUE(m_app->isReady());
        m_text = findInApp(
            qint32(m_app->pid()),
            [](const XVUIElementRef &e) {
                return e->title() == QLatin1String("Text") && (e->role() == QLatin1String("AXTextArea") ||
                                                               e->role() == QLatin1String("AXTextField"));
            },
            10000);
        ASSERT_TRUE(m_text) << "the text widget is on the accessibility bus";
        m_home = m_kestrix.home();
        ASSERT_TRUE(QDir().mkpath(m_home + s("/data/Kestrix/Data")));
    }

    void TearDown() override
    {
        kestest::xdotool({s("key"), s("Escape")});
        stopKestrix();
        KesKeychainHelper::setPasswordSynchronously(QString(), kSecretAccount, false, s("Kestrix"));
        if (HasFailure())
            std::cerr << output().toStdString() << std::endl;
    }

    QString storePath() const { return m_home + s("/data/Kestrix/Data/Kestrix.sqlite"); }

    /// The user's layout before the damage: every row a live action or folder of the bar's root level.
    void writeDamagedStore()
    {
        {
            const auto container = openStore(storePath());
            ASSERT_TRUE(container);
            const auto context = container->viewContext();
            const auto add = [&](const char *identifier, qint32 kind, const char *provider, const char *name,
                                 const char *sortKey) {
                auto row = context->insert<KesdLayoutItem>();
                row->setIdentifier(s(identifier));
                row->setKind(kind);
                if (provider)
                    row->setProviderIdentifier(s(provider));
                if (name)
                    row->setName(s(name));
                row->setEnabled(kind == 1);
                row->setCanonical(false);
                if (sortKey)
                    row->setSortKey(*platform::DecimalNumber::fromString(s(sortKey)));
                return row;
            };
            // A Copy and the user's renamed twin of it, both canonical: the twin is the user's own.
            add("01plain", 1, "app.kestrix.builtin.copy", nullptr, "1000")->setCanonical(true);
            add("02mine", 1, "app.kestrix.builtin.copy", "My Copy", "2000")->setCanonical(true);
            // A search in a folder that will be gone, and a Cut filed under an action.
            auto gone = add("03gone", 2, nullptr, "Gone", "2500");
            add("04search", 1, "app.kestrix.builtin.search", "Lost Search", "1000")->setParent(gone);
            auto host = add("08host", 1, "app.kestrix.builtin.cut", "Host Cut", "5500");
            add("09under", 1, "app.kestrix.builtin.search", "Under Search", "100")->setParent(host);
            // An unreadable and a missing sort key, no identifier, and two rows sharing one.
            add("05paste", 1, "app.kestrix.builtin.paste", nullptr, "7");
            add("10nokey", 1, "app.kestrix.builtin.search", "Keyless Search", nullptr);
            add("blank", 1, "app.kestrix.builtin.cut", "Nameless Cut", "3000");
            add("06dup", 1, "app.kestrix.builtin.search", "Search A", "4000");
            add("06dup", 1, "app.kestrix.builtin.search", "Search B", "5000");
            // Trashed 90 days ago: its secret is due for removal.
            add("07old", 1, "app.kestrix.builtin.search", "Old Search", "6000")
                ->setTrashedAt(QDateTime::currentDateTimeUtc().addDays(-90));
            KesErrorPtr error;
            ASSERT_TRUE(context->save(&error)) << error->description().toStdString();
            container->removePersistentStores();
        }
        ASSERT_TRUE(damage(storePath(),
                           "DELETE FROM LayoutItem WHERE identifier = '03gone';"
                           "UPDATE LayoutItem SET sortKey = 'garbage' WHERE identifier = '05paste';"
                           "UPDATE LayoutItem SET identifier = NULL WHERE identifier = 'blank';"));
        ASSERT_TRUE(KesKeychainHelper::setPasswordSynchronously(s("old secret"), kSecretAccount, false,
                                                                s("Kestrix: app.kestrix.builtin.search")));
        ASSERT_EQ(KesKeychainHelper::passwordForIdentifier(kSecretAccount, false), s("old secret"));
    }

    void startKestrix()
    {
        ASSERT_TRUE(m_kestrix.start());
        ASSERT_TRUE(m_kestrix.waitUntilReady()) << output().toStdString();
    }

    void stopKestrix()
    {
        m_kestrix.stop(10000);
        output();
    }

    QString output() { return m_kestrix.output(); }

    /// Drags over "beta gamma".
    void dragOverWords()
    {
        const QRectF frame = m_text->frame();
        dragFrom(frame.topLeft() + QPointF(40, 12), frame.topLeft() + QPointF(120, 12));
    }

    /// The titles of the bar's buttons, left to right.
    QStringList barButtons()
    {
        QList<QPair<double, QString>> buttons;
        if (const XVUIElementRef app = XVUIElement::applicationElementForPid(qint32(m_kestrix.pid()))) {
            app->enumerateDescendentsToDepth(
                12, [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *) {
                    if (e->role() == QLatin1String("AXButton"))
                        buttons.append({e->frame().center().x(), e->title()});
                });
        }
        std::sort(buttons.begin(), buttons.end());
        QStringList titles;
        for (const auto &button : buttons)
            titles.append(button.second);
        return titles;
    }

    std::unique_ptr<kestest::TestApp> m_app;
    XVUIElementRef m_text;
    QString m_home;
    kestest::KestrixProcess m_kestrix;
};

TEST_F(KesLayoutRepairsDesktop, StartUpMendsADamagedStoreAndTheBarShowsEveryLiveAction)
{
    writeDamagedStore();
    if (HasFatalFailure())
        return;
    startKestrix();
    if (HasFatalFailure())
        return;

    // The repairs run a moment after start; drag until the bar shows the mended layout.
    const QStringList expected{s("Under Search"), s("Copy"),          s("Lost Search"), s("My Copy"),
                               s("Nameless Cut"), s("Search A"),      s("Search B"),    s("Host Cut"),
                               s("Paste"),        s("Keyless Search")};
    QStringList shown;
    for (int attempt = 0; attempt < 10 && shown != expected; ++attempt) {
        kestest::pumpFor(1000);
        dragOverWords();
        kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000);
        kestest::pumpFor(300);
        shown = barButtons();
        if (shown != expected) {
            kestest::xdotool({s("key"), s("Escape")});
            kestest::pumpUntil([] { return popupWindowFrame().isEmpty(); }, 2000);
        }
    }
    kestest::saveScreenshot(s("layout-repairs-bar"));
    EXPECT_EQ(shown, expected) << output().toStdString();
    kestest::xdotool({s("key"), s("Escape")});
    EXPECT_TRUE(kestest::pumpUntil([] { return popupWindowFrame().isEmpty(); }, 3000)) << "the bar closes";
    // The application reports changes only: none, or a drag that dropped the selection back where it
    // was (a later attempt's drag starts on the earlier one's selection), leaves the text as it was.
    const QString text = m_app->lastText();
    EXPECT_TRUE(text.isEmpty() || text == s("alpha beta gamma delta epsilon zeta eta theta iota kappa"))
        << "the text is untouched: " << text.toStdString();
    EXPECT_TRUE(KesKeychainHelper::passwordForIdentifier(kSecretAccount, false).isEmpty())
        << "the long-trashed action's secret is gone";
    stopKestrix();

    // What the store is left with: every row at a folder or the root, with a usable key and an
    // identifier of its own; the renamed twin still live.
    const auto container = openStore(storePath());
    ASSERT_TRUE(container);
    const auto rows = container->viewContext()->fetchObjects<KesdLayoutItem>(KesdLayoutItem::fetchRequest());
    ASSERT_TRUE(rows);
    QSet<QString> identifiers;
    QStringList live;
    for (const auto &row : *rows) {
        EXPECT_FALSE(row->identifier().isEmpty());
        EXPECT_FALSE(identifiers.contains(row->identifier())) << row->identifier().toStdString();
        identifiers.insert(row->identifier());
        if (row->trashedAt().isValid())
            continue;
        EXPECT_FALSE(row->parent()) << row->identifier().toStdString();
        EXPECT_FALSE(row->value(s("parent")).isValid()) << row->identifier().toStdString();
        live.append(row->name().isEmpty() ? row->providerIdentifier() : row->name());
    }
    live.sort();
    EXPECT_EQ(live, (QStringList{s("Host Cut"), s("Keyless Search"), s("Lost Search"), s("My Copy"),
                                 s("Nameless Cut"), s("Search A"), s("Search B"), s("Under Search"),
                                 s("app.kestrix.builtin.copy"), s("app.kestrix.builtin.paste")}));
    container->removePersistentStores();

    // The secret is not asked about again: the defaults remember the action.
    QFile defaults(m_home + s("/config/kestrix/com.harrowind.kestrix.plist"));
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
    const QVariantMap settings = platform::PropertyList::fromData(defaults.readAll()).toMap();
    EXPECT_EQ(settings.value(s("KesReclaimedSecretLayoutItems")).toStringList(), QStringList{s("07old")});
}

} // namespace
