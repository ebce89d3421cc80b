// Reading the focused element's selected text and its bounds in another application through AT-SPI:
// the focused-element lookup, the selected text and the selection bounds, as a selection event reads
// them. Run inside the test desktop (scripts/test-desktop.sh); the benchmark starts the test application
// itself and reports an error when there is no display.

#include "XVKit/XVUIElement.h"

#include "support/TestDesktop.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>

namespace {

constexpr double kLookupTimeoutSeconds = 5; // guards against a hang only

/// The running test application with a selection in its text edit; null (and *error) when it cannot run.
kestest::TestApp *testApp(QString *error)
{
    static kestest::TestApp *app = nullptr; // kept until exit; the desktop ends it with the session
    static QString startError;
    if (app || !startError.isEmpty()) {
        *error = startError;
        return app;
    }
    if (!kestest::inTestDesktop()) {
        startError = QStringLiteral("no test desktop: run under scripts/test-desktop.sh");
        *error = startError;
        return nullptr;
    }
    auto *started = new kestest::TestApp(
        kestest::TestApp::Options::selectedText(QStringLiteral("the quick brown fox jumps over")));
    if (!started->isReady()) {
        startError =
            QStringLiteral("the test application did not start: ") + kestest::TestApp::executablePath();
        *error = startError;
        delete started;
        return nullptr;
    }
    app = started;
    return app;
}

void BM_FocusedSelectedTextAndBounds(benchmark::State &state)
{
    QString error;
    kestest::TestApp *app = testApp(&error);
    if (!app) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    const auto pid = static_cast<qint32>(app->pid());
    for (auto _ : state) {
        XVUIElementRef focused = XVUIElement::focusedElementForProcessIdentifier(pid, kLookupTimeoutSeconds);
        if (!focused) {
            state.SkipWithError("no focused element");
            return;
        }
        QString text = focused->selectedText();
        QRectF bounds;
        const bool haveBounds = focused->getSelectionBounds(&bounds);
        if (text.isEmpty() || !haveBounds) {
            state.SkipWithError("no selection read");
            return;
        }
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(bounds);
    }
}
BENCHMARK(BM_FocusedSelectedTextAndBounds)->Unit(benchmark::kMillisecond);

// One round trip to the application: the selected text of an element already in hand.
void BM_SelectedTextOfKnownElement(benchmark::State &state)
{
    QString error;
    kestest::TestApp *app = testApp(&error);
    if (!app) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    XVUIElementRef focused = XVUIElement::focusedElementForProcessIdentifier(static_cast<qint32>(app->pid()),
                                                                             kLookupTimeoutSeconds);
    if (!focused) {
        state.SkipWithError("no focused element");
        return;
    }
    for (auto _ : state) {
        QString text = focused->selectedText();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_SelectedTextOfKnownElement)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv); // the test application is found beside this executable
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
