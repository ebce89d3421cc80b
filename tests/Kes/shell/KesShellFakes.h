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

#include <functional>
#include <utility>

namespace kestest {

class FakeAlerts : public KesAlerts {
public:
    QList<std::pair<QString, QString>> shown;
    QList<QString> asked;
    bool answer = true;

    void showAlert(const QString &message, const QString &informativeText) override
    {
        shown.append({message, informativeText});
    }
    bool confirm(const QString &message, const QString &, const QString &) override
    {
        asked.append(message);
        return answer;
    }
    /// The questions with their own cancelling button: message, informative text, confirm, cancel.
    QList<QStringList> questions;
    bool confirm(const QString &message, const QString &informativeText, const QString &confirmTitle,
                 const QString &cancelTitle) override
    {
        questions.append({message, informativeText, confirmTitle, cancelTitle});
        return answer;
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
    bool installExtensionFromZipURL(const QUrl &url) override { return record("zip:" + url.toLocalFile()); }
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
    QStringList calls; // "pane:<id>", "center", "bounce", "show", "releaseNotes"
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
