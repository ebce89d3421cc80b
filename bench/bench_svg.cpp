// Rendering an icon from SVG text: menus and the local HTTP server draw their icons this way, one render per
// icon and size, so the cost of a typical 24 x 24 icon at a 32-pixel row height is what a cold menu pays per
// item.

#include "XVKit/XVSVG.h"

#include <QImage>
#include <QString>

#include <benchmark/benchmark.h>

namespace {

constexpr double kMenuIconHeightPixels = 32.0;

// A typical line icon: a clipboard with a check mark, stroked and filled paths on a 24-unit grid.
const QString kIcon = QStringLiteral(
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" "
    "fill=\"none\" "
    "stroke=\"currentColor\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
    "<path d=\"M16 4h2a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2h2\"/>"
    "<rect x=\"8\" y=\"2\" width=\"8\" height=\"4\" rx=\"1\" ry=\"1\"/>"
    "<path d=\"m9 14 2 2 4-4\"/>"
    "<circle cx=\"18\" cy=\"18\" r=\"3\" fill=\"#ff3b30\" stroke=\"none\" opacity=\"0.8\"/>"
    "</svg>");

// The same icon with a frozen animation, which adds the XML pass.
const QString kAnimatedIcon = QString(kIcon).replace(
    QStringLiteral("opacity=\"0.8\"/>"),
    QStringLiteral(
        "opacity=\"0.8\"><animate attributeName=\"r\" values=\"1;2;3\" dur=\"1s\" fill=\"freeze\"/>"
        "</circle>"));

void BM_IconAt32px(benchmark::State &state)
{
    for (auto _ : state) {
        QImage image = XVSVG::imageWithSVGString(kIcon, kMenuIconHeightPixels);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_IconAt32px)->Unit(benchmark::kMicrosecond);

void BM_AnimatedIconAt32px(benchmark::State &state)
{
    for (auto _ : state) {
        QImage image = XVSVG::imageWithSVGString(kAnimatedIcon, kMenuIconHeightPixels);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_AnimatedIconAt32px)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
