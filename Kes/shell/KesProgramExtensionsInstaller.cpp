/*
 * Runs extension installs one at a time through the extensions installer, repeating an install
 * each time the user confirms a question it raised. The install methods wrap their arguments in an
 * attempt; start queues it as a request, runAttempt calls the installer, and the installer calls
 * back into this object during that call, where answer compares its question with those the
 * request has confirmed. m_attempting joins the two halves and is set only while an attempt is on
 * the stack. The object must be owned by a shared_ptr: without one weak_from_this is empty, so a
 * user's answer would be dropped and waiting installs would not follow.
 */
#include "Kes/shell/KesProgramExtensionsInstaller.h"

#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/KesExtensionDescriptor.h"
#include "Kes/shell/KesExtensionInstallQuestion.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include <utility>

KesProgramExtensionsInstaller::KesProgramExtensionsInstaller(std::shared_ptr<KesAlerts> alerts,
                                                             std::shared_ptr<KesInstallResults> results)
    : m_alerts(std::move(alerts)), m_results(std::move(results))
{}

bool KesProgramExtensionsInstaller::ready() const
{
    if (!m_installer)
        XVLogError(QStringLiteral("An extension install arrived before the installer was made"));
    return m_installer != nullptr;
}

bool KesProgramExtensionsInstaller::installExtensionFromFolderURL(const QUrl &folderURL)
{
    // The URL is captured by value, as in the methods below, because the attempt may run long
    // after this call returns, and more than once.
    return start([folderURL](KesExtensionsInstaller &installer) {
        return installer.installExtensionFromFolderURL(folderURL);
    });
}

bool KesProgramExtensionsInstaller::installExtensionFromTextURL(const QUrl &fileURL)
{
    return start([fileURL](KesExtensionsInstaller &installer) {
        return installer.installExtensionFromTextURL(fileURL);
    });
}

bool KesProgramExtensionsInstaller::installExtensionFromZipURL(const QUrl &fileURL,
                                                               std::function<void(bool installed)> completion)
{
    // The only install here that hands over a completion; for the others the outcome shows in the
    // return value or in the install results.
    return start(
        [fileURL](KesExtensionsInstaller &installer) {
            return installer.installExtensionFromZipURL(fileURL);
        },
        std::move(completion));
}

bool KesProgramExtensionsInstaller::installExtensionFromZipData(const QByteArray &zipData)
{
    return start([zipData](KesExtensionsInstaller &installer) {
        return installer.installExtensionFromZipData(zipData);
    });
}

bool KesProgramExtensionsInstaller::installExtensionFromSnippetText(const QString &text)
{
    return start([text](KesExtensionsInstaller &installer) {
        return installer.installExtensionFromSnippetText(text);
    });
}

bool KesProgramExtensionsInstaller::installExtensionFromPackage(
    const KesPackageListingPtr &package, const KesPackageInstallContextPtr &installContext)
{
    return start([package, installContext](KesExtensionsInstaller &installer) {
        return installer.installExtensionFromPackage(package, installContext);
    });
}

// Returns true only if the install succeeded within this call. False can also mean that it is
// queued or waits for the user and may still succeed, so a caller that needs the final outcome
// must pass a completion.
bool KesProgramExtensionsInstaller::start(std::function<bool(KesExtensionsInstaller &)> attempt,
                                          std::function<void(bool installed)> completion)
{
    if (!ready()) {
        // The failure is reported on a later turn, as finish does, so a caller gets its completion
        // after this call has returned in either case.
        if (completion)
            XVDispatchMainAsync([completion] { completion(false); });
        return false;
    }
    auto request = std::make_shared<Request>();
    request->attempt = std::move(attempt);
    request->completion = std::move(completion);
    // Appended before the size is tested, so a size of 1 means that nothing else is pending.
    m_requests.append(request);
    // An earlier install still waits for the user: this one runs once that one ended.
    if (m_requests.size() > 1)
        return false;
    return runAttempt(request);
}

// Makes one pass over the install. If the installer stops at a declined question, an install with
// two questions takes three passes: the first declines A, the second finds A confirmed and
// declines B, the third finds both and installs.
bool KesProgramExtensionsInstaller::runAttempt(const RequestPtr &request)
{
    request->started = true;
    // Cleared for each pass, or a question confirmed since the last one would be asked again.
    request->unanswered.reset();
    m_attempting = request;
    const bool installed = m_installer && request->attempt(*m_installer);
    m_attempting.reset();
    // With no question left open, or nobody to ask, the installer's own result ends the request.
    // Otherwise the request stays first in m_requests, which keeps later installs waiting.
    if (!request->unanswered || !m_alerts) {
        finish(request, installed);
        return installed;
    }
    // That attempt declined the question quietly (a refusal shows no error); the user's "yes" runs it
    // again, "no" leaves it declined.
    const KesAlertQuestion question = *request->unanswered;
    // The alert holds the request but not this object, so an open question does not keep the
    // installer alive.
    const std::weak_ptr<KesProgramExtensionsInstaller> weakSelf = weak_from_this();
    m_alerts->ask(question, [weakSelf, request, question](bool confirmed) {
        const std::shared_ptr<KesProgramExtensionsInstaller> self = weakSelf.lock();
        if (!self)
            return;
        if (!confirmed) {
            self->finish(request, false);
            return;
        }
        // The next pass must raise an equal question to find this entry; if its text has changed
        // by then, it counts as new and is asked again.
        request->confirmed.append(question);
        self->runAttempt(request);
    });
    return false;
}

void KesProgramExtensionsInstaller::finish(const RequestPtr &request, bool installed)
{
    // Removed at once rather than on the later turn, so an install started in between sees an
    // empty queue and runs immediately.
    m_requests.removeOne(request);
    const std::weak_ptr<KesProgramExtensionsInstaller> weakSelf = weak_from_this();
    // The completion and the next install run on a later turn, never inside the caller's call.
    XVDispatchMainAsync([weakSelf, request, installed] {
        if (request->completion)
            request->completion(installed);
        // Locked after the completion, which may have released this object or started another
        // install. The started flag tells such an install, perhaps already asking its question,
        // from one still waiting, so it is not run twice.
        const std::shared_ptr<KesProgramExtensionsInstaller> self = weakSelf.lock();
        if (self && !self->m_requests.isEmpty() && !self->m_requests.first()->started)
            self->runAttempt(self->m_requests.first());
    });
}

bool KesProgramExtensionsInstaller::answer(const KesAlertQuestion &question)
{
    if (!m_attempting) {
        // An install that reached the installer without us (none of the program's own do) wants its answer
        // now, which only a nested event loop could give: it is declined, and the log says which.
        XVLogError(QStringLiteral("An install question came outside an install of the program's; "
                                  "declined: %@"),
                   question.message);
        return false;
    }
    if (m_attempting->confirmed.contains(question))
        return true;
    // Only the first open question of a pass is kept. Later ones are declined too and come up
    // again when the install is repeated.
    if (!m_attempting->unanswered)
        m_attempting->unanswered = question;
    return false;
}

void KesProgramExtensionsInstaller::extensionsInstallDidInstallExtension(const KesExtensionPtr &extension)
{
    if (!extension || !m_results)
        return;
    m_results->extensionsInstallDidInstallExtension(
        {extension->identifier(), extension->localizedName(), !extension->options().isEmpty()});
}

void KesProgramExtensionsInstaller::extensionsInstallDidFailWithError(const KesErrorPtr &error)
{
    if (m_results)
        m_results->extensionsInstallDidFailWithError(error);
}

bool KesProgramExtensionsInstaller::extensionsInstallShouldInstallUnsignedExtension(
    const KesExtensionDescriptorPtr &descriptor)
{
    // A null descriptor is declined without recording a question, so the user is not asked and the
    // request ends with this pass.
    return descriptor && answer(KesExtensionInstallQuestion::unsignedExtension(descriptor));
}

bool KesProgramExtensionsInstaller::extensionsInstallShouldInstallExtensionFromSource(
    const KesExtensionDescriptorPtr &descriptor, const QString &source)
{
    // Any web page or local program can open an install link: the user decides, knowing what it is.
    return descriptor && answer(KesExtensionInstallQuestion::installFromSource(descriptor, source));
}

bool KesProgramExtensionsInstaller::extensionsInstallShouldReplaceExtension(
    const KesExtensionDescriptorPtr &descriptor, const KesExtensionPtr &installed,
    const QString &installedOrigin)
{
    return descriptor && answer(KesExtensionInstallQuestion::replaceExtension(
                             descriptor, installed ? installed->descriptor() : nullptr, installedOrigin));
}
