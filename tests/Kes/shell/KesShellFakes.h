#pragma once

// Recording fakes of the subsystems the application delegate calls through interfaces.

#include "Kes/shell/KesAlerts.h"
#include "Kes/shell/KesAuthCallbackHandling.h"
#include "Kes/shell/KesExtensionsInstalling.h"
#include "Kes/shell/KesPrefsPresenting.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace kestest {

class FakeAlerts : public KesAlerts {
public:
    QList<std::pair<QString, QString>> shown;
    bool answer = true;
    /// The questions: message, informative text, confirm, cancel.
    QList<QStringList> questions;
    /// Off: the answering forms keep their completions in pending until the test answers them.
    bool answerAtOnce = true;
    QList<std::function<void(bool)>> pending;
    /// How many modal forms were used (each would run a nested event loop).
    int modalCalls = 0;

    using KesAlerts::showAlert;
    void showAlert(const QString &message, const QString &informativeText,
                   std::function<void()> completion) override
    {
        shown.append({message, informativeText});
        respond([completion](bool) {
            if (completion)
                completion();
        });
    }
    void ask(const KesAlertQuestion &question, std::function<void(bool)> completion) override
    {
        questions.append({question.message, question.informativeText, question.confirmButtonTitle,
                          question.cancelButtonTitle});
        respond(std::move(completion));
    }
    void showModalAlert(const QString &message, const QString &informativeText) override
    {
        ++modalCalls;
        shown.append({message, informativeText});
    }
    bool confirm(const QString &message, const QString &informativeText, const QString &confirmTitle,
                 const QString &cancelTitle) override
    {
        ++modalCalls;
        questions.append({message, informativeText, confirmTitle, cancelTitle});
        return answer;
    }
    /// Answers the oldest waiting alert.
    void answerNext(bool confirmed)
    {
        ASSERT_FALSE(pending.isEmpty()) << "no alert is waiting";
        const std::function<void(bool)> completion = pending.takeFirst();
        if (completion)
            completion(confirmed);
    }

private:
    void respond(std::function<void(bool)> completion)
    {
        if (answerAtOnce) {
            if (completion)
                completion(answer);
        } else {
            pending.append(std::move(completion));
        }
    }
};

class FakeInstaller : public KesExtensionsInstalling {
public:
    QStringList calls; // "folder:<path>", "text:<path>", "zip:<path>", "zipData:<size>", "snippet:<text>"
    QByteArray lastZipData;
    bool succeeds = true;

    bool installExtensionFromFolderURL(const QUrl &url) override
    {
        return record("folder:" + url.toLocalFile());
    }
    bool installExtensionFromTextURL(const QUrl &url) override { return record("text:" + url.toLocalFile()); }
    bool installExtensionFromZipURL(const QUrl &url, std::function<void(bool)> completion) override
    {
        const bool installed = record("zip:" + url.toLocalFile());
        if (completion)
            completion(installed);
        return installed;
    }
    bool installExtensionFromZipData(const QByteArray &data) override
    {
        lastZipData = data;
        return record("zipData:" + QString::number(data.size()));
    }
    bool installExtensionFromSnippetText(const QString &text) override { return record("snippet:" + text); }

private:
    bool record(const QString &call)
    {
        calls.append(call);
        return succeeds;
    }
};

class FakeAuth : public KesAuthCallbackHandling {
public:
    QList<QUrl> callbacks;
    void handleCallbackUrl(const QUrl &url) override { callbacks.append(url); }
};

class FakePrefs : public KesPrefsPresenting {
public:
    QStringList calls; // "pane:<id>", "center", "bounce", "show", "releaseNotes", "reload", "remoteImport"
    QStringList knownPanes{QStringLiteral("General"), QStringLiteral("Actions"), QStringLiteral("App")};
    bool visible = false;

    bool switchToPane(const QString &pane) override
    {
        calls.append("pane:" + pane);
        return knownPanes.contains(pane);
    }
    bool isWindowVisible() const override { return visible; }
    void centerWindow() override { calls.append(QStringLiteral("center")); }
    void bounceWindow() override { calls.append(QStringLiteral("bounce")); }
    void showWindow() override
    {
        calls.append(QStringLiteral("show"));
        visible = true;
    }
    void showReleaseNotes() override { calls.append(QStringLiteral("releaseNotes")); }
    void reloadActionsFromLayout() override { calls.append(QStringLiteral("reload")); }
    void refreshActionsAfterRemoteImport() override { calls.append(QStringLiteral("remoteImport")); }
    void flashActionsWithProviderIdentifier(const QString &identifier) override
    {
        calls.append("flash:" + identifier);
    }
    /// The sheet stays open until the test closes it through sheetOnClose.
    std::function<void()> sheetOnClose;
    void showActionSettingsSheetForLayoutItemIdentifier(const QString &identifier,
                                                        std::function<void()> onClose) override
    {
        calls.append("sheet:" + identifier);
        sheetOnClose = std::move(onClose);
    }
};

} // namespace kestest
