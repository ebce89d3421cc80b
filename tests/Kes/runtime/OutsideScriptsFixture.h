#pragma once

// Runs script functions whose host has a package folder on disk (the harness package, so files are
// their own materialized copies) and, when asked, the 'script' entitlement; the kestrix object is
// installed, so the outside-script methods can be called as extensions call them.

#include "Kes/capture/KesEvent.h"
#include "Kes/runtime/KesHarnessPackage.h"
#include "Kes/runtime/KesRuntimeFrame.h"
#include "Kes/runtime/KesRuntimeInvocationState.h"
#include "Kes/runtime/api/KesEventScriptObjects.h"

#include "ScriptGlobalsFixture.h"

#include <QFile>
#include <QUrl>

namespace runtimetest {

class PackageHost : public RecordingHost {
public:
    PackageHost(const QString &folder, bool scriptEntitlement)
        : m_package(std::make_shared<KesHarnessPackage>(QUrl::fromLocalFile(folder))),
          m_scriptEntitlement(scriptEntitlement)
    {}
    bool hasScriptEntitlement() const override { return m_scriptEntitlement; }
    KesPackageReadingPtr packageReader() const override { return m_package; }

private:
    std::shared_ptr<KesHarnessPackage> m_package;
    bool m_scriptEntitlement;
};

class OutsideScriptsFixture : public ScriptGlobalsFixture {
protected:
    void SetUp() override
    {
        m_folder = kestest::makeTempDir();
        useEntitlement(true);
        KesEventScriptObjects::install();
    }
    void TearDown() override
    {
        KesEvent::setScriptObjectsMaker(nullptr);
        ScriptGlobalsFixture::TearDown();
    }

    void useEntitlement(bool scriptEntitlement)
    {
        useHost(std::make_shared<PackageHost>(m_folder, scriptEntitlement));
    }

    QString writeFile(const QString &name, const QByteArray &contents, bool executable = false)
    {
        const QString path = m_folder + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return path;
    }

    /// Runs the body as the async function "f" of the phase and returns its result.
    KesExecutionResultPtr runAsync(const QString &body, KesRuntimePhase phase = KesRuntimePhase::Action)
    {
        return run(callOf(QStringLiteral("f"), QStringLiteral("({ async f() { %1 } })").arg(body), phase));
    }
    /// What the expression throws synchronously when a function of the phase evaluates it.
    QString thrownIn(const QString &expression, KesRuntimePhase phase = KesRuntimePhase::Action)
    {
        return resultText(runBody(
            QStringLiteral("try { const p = %1; if (p && p.catch) p.catch(() => {}); return 'no throw'; }"
                           " catch (e) { return e.message; }")
                .arg(expression),
            phase));
    }

    QString m_folder;
};

} // namespace runtimetest
