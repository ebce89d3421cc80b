// The clipboard against a real application: a grab round trip (the copy command pressed in the test
// application, the captured text, the user's clipboard restored) and the archive's wait when the
// clipboard holds only an image (no plain text ever arrives, so the wait runs to the time-out).
//
// Needs an X display: run it under scripts/test-desktop.sh. It starts the test application itself.

#include "Kes/capture/KesPasteboardHelper.h"

#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/dispatch/linux/QtMainThreadExecutor.h"
#include "Platform/keyboard/Keyboard.h"
#include "Platform/pasteboard/linux/X11Pasteboard.h"
#include "XVKit/XVConfig.h"
#include "XVKit/XVKeyCommander.h"

#include "support/TestDesktop.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// The key commander; the key layer leaves its last release unsent in its connection's buffer, so each
// command ends with a flush (or Ctrl would stay down after the benchmark).
class FlushingKeyCommander final : public XVCommander {
public:
    void prepareCommand(const QString &command) override
    {
        XVKeyCommander::sharedInstance().prepareCommand(command);
    }
    void performCommand(const QString &command) override
    {
        XVKeyCommander::sharedInstance().performCommand(command);
        platform::Keyboard::shared()->pause(std::chrono::microseconds(0));
    }
};

std::shared_ptr<XVCommander> keyCommander()
{
    return std::make_shared<FlushingKeyCommander>();
}

void BM_GrabRoundTripWithRestore(benchmark::State &state)
{
    // The user's clipboard, archived once as the application's housekeeping would.
    platform::X11Pasteboard user;
    user.clearContents();
    user.writeItems({[] {
        platform::PasteboardItem item;
        item.setString(platform::kPasteboardPlainTextType, QStringLiteral("the user's clipboard"));
        return item;
    }()});
    const auto commander = keyCommander();
    const KesPasteboardHelperPtr &helper = KesPasteboardHelper::sharedInstance();
    for (auto _ : state) {
        const auto captured = helper->grabContentKinds(KesContentKindPlainText, commander, false, true);
        if (!captured || captured->value(platform::kPasteboardPlainTextType).toString() !=
                             QStringLiteral("bench selection")) {
            state.SkipWithError("the grab captured nothing");
            break;
        }
    }
    if (helper->currentPasteboardString() != QStringLiteral("the user's clipboard"))
        state.SkipWithError("the user's clipboard was not restored");
}
BENCHMARK(BM_GrabRoundTripWithRestore)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// The share of the round trip that is the key press alone.
void BM_CopyKeyPressOnly(benchmark::State &state)
{
    const auto commander = keyCommander();
    for (auto _ : state)
        commander->performCommand(XVCommandCopy);
}
BENCHMARK(BM_CopyKeyPressOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

void BM_ArchiveWaitWithImageOnly(benchmark::State &state)
{
    platform::X11Pasteboard painter;
    painter.clearContents();
    platform::PasteboardItem image;
    image.setData(QStringLiteral("public.png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
    painter.writeItems({image});
    const KesPasteboardHelperPtr &helper = KesPasteboardHelper::sharedInstance();
    for (auto _ : state)
        helper->queue()->sync([&helper] { helper->_archiveOnQueueWithBundleId(QString(), true); });
    state.counters["PasteboardTimeout_s"] = KesPasteboardHelper::waitTimeout();
}
BENCHMARK(BM_ArchiveWaitWithImageOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_pasteboard: no X display; run it under scripts/test-desktop.sh\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    platform::setMainThreadExecutor(std::make_shared<platform::QtMainThreadExecutor>());
    kestest::TestApp testApp(kestest::TestApp::Options::selectedText(QStringLiteral("bench selection")));
    if (!testApp.isReady()) {
        std::fprintf(stderr, "bench_pasteboard: the test application did not start\n");
        return 1;
    }
    XVKeyCommander::sharedInstance().setKeyCombosWithDictionary(
        XVConfigUtils::dictionaryWithConfigName(QStringLiteral("KeyCombos")));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
