// Counting characters and words in long mixed-script text: the text analysis runs these on whole
// documents, and characterCount takes the grapheme-segmentation path as soon as one code point from
// U+0300 up appears.

#include "XVKit/XVStringTransform.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kTextBytes = 100 * 1024;

// About 100 KB of UTF-16 text mixing Latin with accents, Chinese and Japanese, emoji with skin-tone
// modifiers, ZWJ sequences and flags, and Arabic, with spaces and newlines in between.
const QString &mixedScriptText()
{
    static const QString text = [] {
        const QString samples[] = {
            QStringLiteral("The quick brown fox jumps over the lazy dog. "),
            QStringLiteral("Caf\u00e9 cre\u0300me br\u00fbl\u00e9e, na\u00efve r\u00e9sum\u00e9.\n"),
            QStringLiteral("\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3068\u4e2d\u6587\u3002 "),
            QStringLiteral(
                "\U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F1E9\U0001F1EA "),
            QStringLiteral("\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645\n"),
        };
        QString built;
        built.reserve(kTextBytes / 2 + 64);
        for (qsizetype i = 0; built.size() * 2 < kTextBytes; ++i)
            built += samples[i % std::size(samples)];
        return built;
    }();
    return text;
}

void BM_CharacterCount(benchmark::State &state)
{
    const QString &text = mixedScriptText();
    for (auto _ : state)
        benchmark::DoNotOptimize(XVStringTransform::characterCount(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_CharacterCount);

void BM_WordCount(benchmark::State &state)
{
    const QString &text = mixedScriptText();
    const bool countLetters = state.range(0) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(XVStringTransform::wordCount(text, countLetters));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_WordCount)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
