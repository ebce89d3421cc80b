// The store's two hot paths: a save of one inserted row (one SQL transaction with its history rows, on
// a WAL file as the program keeps it) and a fetch of the layout's 1,000 rows in layout order.

#include "Kes/shell/core/KesStoreModel.h"
#include "Kes/shell/core/KesdLayoutItem.h"
#include "Platform/store/DecimalNumber.h"
#include "Platform/store/ObjectContext.h"
#include "Platform/store/linux/SqlitePersistentStore.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>

namespace {

constexpr int kLayoutRows = 1000;

// The store as the program opens it: history and remote-change notices on, the main context merging.
std::shared_ptr<platform::PersistentStore> openStore(const QTemporaryDir &folder, bool inMemory)
{
    platform::StoreDescription description =
        inMemory ? platform::StoreDescription::memory()
                 : platform::StoreDescription::file(
                       QDir(folder.path()).filePath(QStringLiteral("Kestrix.sqlite")));
    description.remoteChangeNotifications = !inMemory;
    KesErrorPtr error;
    auto store = platform::SqlitePersistentStore::open(
        description, KesStoreModel::modelNamed(KesStoreModel::kModelName), &error);
    if (!store)
        std::abort();
    return store;
}

std::shared_ptr<platform::ObjectContext> mainContext(const std::shared_ptr<platform::PersistentStore> &store)
{
    auto context = platform::ObjectContext::create(store);
    context->setTransactionAuthor(QStringLiteral("KestrixApp"));
    context->setAutomaticallyMergesChangesFromParent(true);
    return context;
}

void fillAction(KesdLayoutItem &item, int n)
{
    item.setIdentifier(QStringLiteral("01hq3s7c8v8m3k2q1b0a9%1").arg(n, 5, 10, QLatin1Char('0')));
    item.setKind(1);
    item.setProviderIdentifier(QStringLiteral("app.kestrix.builtin.copy"));
    item.setEnabled(true);
    item.setSortKey(platform::DecimalNumber::fromInteger(1000 + 1000 * qint64(n)));
}

void BM_StoreSaveOneInsertedRowWithHistory(benchmark::State &state)
{
    QTemporaryDir folder;
    auto store = openStore(folder, state.range(0) != 0);
    auto context = mainContext(store);
    int n = 0;
    for (auto _ : state) {
        auto item = context->insert<KesdLayoutItem>();
        fillAction(*item, n++);
        if (!context->save())
            state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreSaveOneInsertedRowWithHistory)->ArgName("inMemory")->Arg(0)->Arg(1);

void BM_StoreFetchLayoutRows(benchmark::State &state)
{
    QTemporaryDir folder;
    auto store = openStore(folder, false);
    auto context = mainContext(store);
    for (int n = 0; n < kLayoutRows; ++n)
        fillAction(*context->insert<KesdLayoutItem>(), kLayoutRows - n); // stored out of layout order
    if (!context->save())
        std::abort();
    const bool freshContext = state.range(0) != 0;

    platform::FetchRequest request = KesdLayoutItem::fetchRequest();
    request.setPredicate(platform::StorePredicate::isNil("parent") &&
                         platform::StorePredicate::isNil("trashedAt"));
    request.setSortDescriptors({{QStringLiteral("sortKey"), true}, {QStringLiteral("identifier"), true}});
    // The layout model keeps the rows it showed: in the main context they stay registered and a fetch
    // refreshes them; a fresh context makes every row anew.
    std::optional<QList<std::shared_ptr<KesdLayoutItem>>> shown;
    for (auto _ : state) {
        auto reader = freshContext ? platform::ObjectContext::create(store) : context;
        auto rows = reader->fetchObjects<KesdLayoutItem>(request);
        if (!rows || rows->size() != kLayoutRows)
            state.SkipWithError("fetch failed");
        if (!freshContext)
            shown = std::move(rows);
        benchmark::DoNotOptimize(shown);
    }
    state.SetItemsProcessed(state.iterations() * kLayoutRows);
}
// freshContext 0: the long-lived main context, whose rows are still held; 1: a new context each time.
BENCHMARK(BM_StoreFetchLayoutRows)->ArgName("freshContext")->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
