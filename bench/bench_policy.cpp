// One selection event's policy questions (the application checks, pre-probe, probe, site, discovery, the
// grab and paste policies, text analysis), asked of the shipped rules with a user application and website
// list in place: first with empty caches, then answered from the caches, as a repeated selection in the
// same place is.

#include "Kes/capture/KesPolicy.h"
#include "Kes/capture/KesRulesController.h"
#include "XVKit/XVDefaults.h"

#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/dispatch/linux/QtMainThreadExecutor.h"
#include "Platform/plist/PropertyList.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// What the policies have in common: they share the parsed rules, the macros and the user's lists,
// so making a new policy does not read the files again.
struct Fixture {
    std::shared_ptr<const KesMacros> macros;
    QVariantMap section;
    std::shared_ptr<KesRulesController> controller;
};

Fixture &fixture()
{
    // Built on the first call, not at program start: it needs the application object for its
    // directory and the in-memory defaults, both of which main sets up before running the
    // benchmarks.
    static Fixture f = [] {
        const QString resources =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kestrix/");
        const QVariantMap ui =
            platform::PropertyList::readFile(resources + QStringLiteral("Config-UI.plist")).toMap();
        Fixture made;
        made.macros = std::make_shared<const KesMacros>(ui.value(QStringLiteral("Macros")).toMap());
        // A missing key at any of these steps yields an empty map rather than an error.
        made.section = platform::PropertyList::readFile(resources + QStringLiteral("Config-Policy.plist"))
                           .toMap()
                           .value(QStringLiteral("Policy"))
                           .toMap();
        made.controller = std::make_shared<KesRulesController>(XVDefaults::defaultsController(),
                                                               [](const QString &app) { return app; });
        // None of these entries names the application or the site that askEvent uses, so the lists
        // are present without holding an entry for the event.
        made.controller->addApps({QStringLiteral("org.gnome.Calculator"), QStringLiteral("steam")});
        made.controller->setWebsites({QStringLiteral("bank.example.com"), QStringLiteral("intranet"),
                                      QStringLiteral("example.net/private")});
        return made;
    }();
    return f;
}

// Makes a policy that has answered nothing yet. The two reloads come before any question, so their
// cost falls outside the timed part of both benchmarks.
std::shared_ptr<KesPolicy> makePolicy()
{
    Fixture &f = fixture();
    auto policy = std::make_shared<KesPolicy>(f.section, f.macros, f.controller);
    policy->reloadAppRules();
    policy->reloadWebsiteRules();
    return policy;
}

// A selection on a browser page: every question the event asks, each as its asker does.
int askEvent(KesPolicy &policy)
{
    // Static, so later calls ask about the very same event without paying to build its strings
    // again.
    static const KesPolicyManifest event(QStringLiteral("drag"), QStringLiteral("firefox"),
                                         QStringLiteral("https://en.example.org/wiki/Kestrel"),
                                         QStringLiteral("AXStaticText"), QStringLiteral(""),
                                         {QStringLiteral("AXParagraph"), QStringLiteral("AXSection"),
                                          QStringLiteral("AXWebArea"), QStringLiteral("AXWindow"),
                                          QStringLiteral("AXApplication")},
                                         {QStringLiteral("xterm")});
    const QString &app = event.app();
    // Adding up the answers gives each of the 13 calls a use, and the callers hand the sum to
    // DoNotOptimize. No answer cuts the sequence short: a refusal early on still leaves the later
    // questions to be asked.
    int yes = 0;
    yes += policy.checkPolicyForApp(QStringLiteral("app"), true, app);
    yes += policy.checkPolicy(QStringLiteral("preprobe"), true, event);
    yes += policy.checkPolicy(QStringLiteral("probe"), true, event);
    yes += policy.checkPolicy(QStringLiteral("browser-address-bar"), false, event);
    yes += policy.checkPolicy(QStringLiteral("site"), true, event);
    yes += policy.checkPolicy(QStringLiteral("discover"), true, event);
    yes += policy.checkPolicyForApp(QStringLiteral("grab-kb"), false, app);
    yes += policy.checkPolicyForApp(QStringLiteral("grab-pb"), false, app);
    yes += policy.checkPolicyForApp(QStringLiteral("grab-blind"), false, app);
    yes += policy.checkPolicy(QStringLiteral("formatting"), true, event);
    yes += policy.checkPolicyForApp(QStringLiteral("assume-paste"), false, app);
    yes += policy.checkPolicy(QStringLiteral("web-editability"), true, event);
    yes += policy.checkPolicyForApp(QStringLiteral("archive"), true, app);
    return yes;
}

// askEvent fills the caches of the policy it is given, so each iteration needs a new one. Building
// it is kept out of the time by the pause.
void BM_PolicyEventCold(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto policy = makePolicy();
        state.ResumeTiming();
        benchmark::DoNotOptimize(askEvent(*policy));
        state.PauseTiming();
        // Destroyed here, while the clock is stopped; left to the end of the loop body, the
        // destructor would run in timed code.
        policy.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PolicyEventCold);

void BM_PolicyEventCached(benchmark::State &state)
{
    auto policy = makePolicy();
    // An untimed first round fills the caches, so the loop measures repeated questions from its
    // first iteration on.
    askEvent(*policy);
    for (auto _ : state)
        benchmark::DoNotOptimize(askEvent(*policy));
}
BENCHMARK(BM_PolicyEventCached);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::setMainThreadExecutor(std::make_shared<platform::QtMainThreadExecutor>());
    // Defaults held in memory keep the run apart from the settings stored for the user: the lists
    // that fixture() adds go here. This must come before the first fixture() call, which hands the
    // defaults to the rules controller.
    XVDefaults::setDefaultsForTesting(
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
