// Markdown to rich text (RichString's "markdown" format) on a long document: a script may hand over
// megabytes, so the conversion has to cost the length of the text, not its square. The goal: 4 MB in
// under 2 s and under 300 MB resident; `peak_rss_mb` is the process's high-water mark.

#include "Kes/runtime/KesRichString.h"

#include <QByteArray>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

// Paragraphs with emphasis, code and links, nested lists, a quote and a code block, repeated.
QByteArray markdownOfSize(qsizetype bytes)
{
    const QByteArray sample =
        "A paragraph with *emphasis*, **strong words**, `inline code` and a [link](https://example.com).\n\n"
        "- first item\n- second item with **bold**\n  1. nested one\n  2. nested two\n\n"
        "> A quoted line that runs on for a little while.\n\n"
        "```\ncode block line\n```\n\n"
        "## A heading\n\n";
    QByteArray markdown;
    markdown.reserve(bytes + sample.size());
    while (markdown.size() < bytes)
        markdown += sample;
    return markdown;
}

double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_MarkdownToRichText(benchmark::State &state)
{
    const QByteArray markdown = markdownOfSize(state.range(0));
    const QFont font = KesRichString::defaultBaseFont();
    for (auto _ : state) {
        const std::optional<KesAttributedString> converted =
            KesRichString::fromMarkdown(markdown, font, false);
        benchmark::DoNotOptimize(converted);
    }
    state.SetBytesProcessed(state.iterations() * markdown.size());
    state.counters["peak_rss_mb"] = peakResidentMegabytes();
}
BENCHMARK(BM_MarkdownToRichText)->Arg(64 * 1024)->Arg(4 * 1024 * 1024)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Fonts need a GUI application; no display is needed for them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
