#pragma once

// The fake clipboard installed for the clipboard tests, the settings they change, and a commander that
// plays the target application.

#include "Kes/capture/KesPasteboardHelper.h"
#include "Kes/shell/core/KesConfig.h"

#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/pasteboard/fake/FakePasteboard.h"
#include "XVKit/XVCommander.h"
#include "XVKit/XVDefaults.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <utility>

namespace pbtest {

using namespace std::chrono_literals;
using platform::FakePasteboard;
using platform::PasteboardItem;

inline QString s(const char *text)
{
    return QString::fromUtf8(text);
}

inline PasteboardItem makeItem(std::initializer_list<std::pair<QString, QByteArray>> entries)
{
    PasteboardItem item;
    for (const auto &[type, data] : entries)
        item.setData(type, data);
    return item;
}

const QString kPlain = platform::kPasteboardPlainTextType;
const QString kHtml = platform::kPasteboardHtmlType;
const QString kRtf = platform::kPasteboardRtfType;
const QString kPng = QStringLiteral("public.png");
const QString kTransient = platform::kPasteboardTransientType;

/// Plays the frontmost application: runs the scripted reaction to each command.
class ScriptedTarget final : public XVCommander {
public:
    std::function<void(const QString &command)> onCommand;

    void performCommand(const QString &command) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_performed.append(command);
        }
        if (onCommand)
            onCommand(command);
    }
    void prepareCommand(const QString &command) override
    {
        std::lock_guard lock(m_mutex);
        m_prepared.append(command);
    }
    QStringList performed()
    {
        std::lock_guard lock(m_mutex);
        return m_performed;
    }
    QStringList prepared()
    {
        std::lock_guard lock(m_mutex);
        return m_prepared;
    }

private:
    std::mutex m_mutex;
    QStringList m_performed;
    QStringList m_prepared;
};

class PasteboardTest : public ::testing::Test {
protected:
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());
    std::shared_ptr<ScriptedTarget> target = std::make_shared<ScriptedTarget>();
    /// The test's own helper over the fake clipboard.
    KesPasteboardHelperPtr helper = KesPasteboardHelper::create(pasteboard);
    /// The delayed restore of the last paste, run by the test.
    std::function<void()> delayedRestore;
    double delayedRestoreSeconds = -1;

    void SetUp() override
    {
        XVDefaults::setDefaultsForTesting(defaults);
        setConstants(1.0, 0.5, 0.1);
        platform::Pasteboard::setShared(pasteboard);
        helper->setDelayedRunner([this](double seconds, std::function<void()> block) {
            delayedRestoreSeconds = seconds;
            delayedRestore = std::move(block);
        });
    }

    void TearDown() override
    {
        // Nothing queued may outlive the test's clipboard and settings.
        helper->queue()->sync([] {});
        helper->setDelayedRunner(nullptr);
        delayedRestore = nullptr;
        platform::Pasteboard::setShared(nullptr);
        XVDefaults::setDefaultsForTesting(nullptr);
        KesConfig::resetForTesting();
    }

    void setConstants(double timeout, double restoreDelay, double grace)
    {
        defaults->setObject(QVariantMap{{s("PasteboardTimeout"), timeout},
                                        {s("PasteboardRestoreDelay"), restoreDelay},
                                        {s("PasteboardEmptyCopyGrace"), grace}},
                            s("Constants"));
        KesConfig::resetForTesting();
    }

    /// The target copies these items after the delay when told to copy or cut.
    void targetCopies(std::chrono::nanoseconds delay, const QList<PasteboardItem> &items)
    {
        target->onCommand = [this, delay, items](const QString &command) {
            if (command == XVCommandCopy || command == XVCommandCut)
                pasteboard->scheduleWriteFromOtherApp(delay, items);
        };
    }

    void runDelayedRestore()
    {
        ASSERT_TRUE(delayedRestore);
        helper->queue()->sync(delayedRestore);
        delayedRestore = nullptr;
    }

    /// The clipboard's current plain text, read as the helper reads it.
    QString clipboardText() { return helper->currentPasteboardString().value_or(s("<none>")); }

    double elapsedSeconds() { return std::chrono::duration<double>(pasteboard->elapsed()).count(); }
};

} // namespace pbtest
