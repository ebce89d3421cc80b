// Reading the focused element's selected text and its bounds in another application through AT-SPI:
// the focused-element lookup, the selected text and the selection bounds, as a selection event reads
// them. Run inside the test desktop (scripts/test-desktop.sh); the benchmark starts the test application
// itself and reports an error when there is no display.

#include "XVKit/XVUIElement.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <cstdlib>
#include <memory>

namespace {

constexpr double kLookupTimeoutSeconds = 5; // guards against a hang only
constexpr int kStartTimeoutMs = 20000;

QString testAppPath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2) +
           QStringLiteral("/KestrixTestApp");
}

/// The running test application with a selection in its text edit; null (and *error) when it cannot run.
QProcess *testApp(QString *error)
{
    static QProcess *app = nullptr; // kept until exit; the desktop ends it with the session
    static QString startError;
    if (app || !startError.isEmpty()) {
        *error = startError;
        return app;
    }
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        startError = QStringLiteral("no DISPLAY: run under scripts/test-desktop.sh");
        *error = startError;
        return nullptr;
    }
    auto *process = new QProcess();
    // Nobody reads its warnings: a full pipe would stall the application mid-benchmark.
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(testAppPath(), {QStringLiteral("--text"), QStringLiteral("the quick brown fox jumps over"),
                                   QStringLiteral("--select-all")});
    QByteArray output;
    while (process->waitForReadyRead(kStartTimeoutMs)) {
        output += process->readAllStandardOutput();
        if (output.contains("ready "))
            break;
    }
    if (!output.contains("ready ")) {
        startError = QStringLiteral("the test application did not start: ") + testAppPath();
        *error = startError;
        delete process;
        return nullptr;
    }
    app = process;
    return app;
}

void BM_FocusedSelectedTextAndBounds(benchmark::State &state)
{
    QString error;
    QProcess *app = testApp(&error);
    if (!app) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    const auto pid = static_cast<qint32>(app->processId());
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
    QProcess *app = testApp(&error);
    if (!app) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    XVUIElementRef focused = XVUIElement::focusedElementForProcessIdentifier(
        static_cast<qint32>(app->processId()), kLookupTimeoutSeconds);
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

BENCHMARK_MAIN();
