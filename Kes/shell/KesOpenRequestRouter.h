#pragma once

// Where the URLs and files that reach the program go: extension folders, zipped extensions, snippet
// files and configuration files by their extension, and "kestrix:" URLs by their host. Requests that
// arrive before the end of launch wait; only the last one runs, once the window is ready.

#include "Kes/shell/KesAlerts.h"
#include "Kes/shell/KesAuthCallbackHandling.h"
#include "Kes/shell/KesExtensionsInstalling.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

enum class KesFileKind { None, ExtensionFolder, ZippedExtension, SnippetFile, ConfigFile };

class KesOpenRequestRouter {
public:
    /// A URL-initiated install decodes at most this much data.
    static constexpr qsizetype MaxInstallZipBytes = 4 * 1024 * 1024;

    /// Each missing object leaves the requests it would answer unanswered.
    KesOpenRequestRouter(std::shared_ptr<KesAlerts> alerts,
                         std::shared_ptr<KesExtensionsInstalling> installer,
                         std::shared_ptr<KesAuthCallbackHandling> authCoordinator);

    static KesFileKind fileKindForURL(const QUrl &url);
    static bool canOpenFileURL(const QUrl &url) { return fileKindForURL(url) != KesFileKind::None; }

    void openURLs(const QList<QUrl> &urls);
    void handleURL(const QUrl &url);
    /// What later launches hand over: kestrix URLs and files mixed, in order.
    void openArguments(const QList<QUrl> &urls);

    /// Marks the window ready and hands over the request that waited for it, if any (for the caller to
    /// run at its place in the launch).
    std::function<void()> takeDelayBlockAtWindowReady();
    bool hasDelayBlock() const { return static_cast<bool>(m_delayBlock); }
    bool isWindowReady() const { return m_windowReady; }

private:
    void runOrDelay(std::function<void()> block);
    void dispatchURL(const QUrl &url);
    void installZipDataFromURL(const QUrl &url);
    bool installExtension(const QUrl &folderURL);
    void installTextExtension(const QUrl &fileURL);
    void installZippedExtension(const QUrl &fileURL);
    void installConfigFile(const QUrl &fileURL);

    std::shared_ptr<KesAlerts> m_alerts;
    std::shared_ptr<KesExtensionsInstalling> m_installer;
    std::shared_ptr<KesAuthCallbackHandling> m_authCoordinator;
    bool m_windowReady = false;
    std::function<void()> m_delayBlock;
};
