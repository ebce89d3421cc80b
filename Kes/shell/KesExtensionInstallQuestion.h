#pragma once

// The questions asked before an extension package is installed or replaces an installed one, in one
// place: each names the extension, who signed it (or that nobody did) and, in plain words, every kind of
// access it asks for, so that the answer is given knowing what the package may do. Installs of every
// origin (opened files, install links, the snippet offer, packages that arrive by sync) ask through here.

#include "Kes/extensions/KesExtensionDescriptor.h"
#include "Kes/shell/KesAlerts.h"

#include <QString>

class KesExtensionInstallQuestion {
public:
    KesExtensionInstallQuestion() = delete;

    /// "signed by Harrowind Software" (with the key's generation for the older one), or "not signed".
    static QString signatureDescription(const KesExtensionDescriptorPtr &descriptor);
    /// One sentence naming every entitlement in plain words, or saying it asks for none.
    static QString accessDescription(const KesExtensionDescriptorPtr &descriptor);
    /// "version <signed version>", or "no version" when no signature vouches for one.
    static QString versionDescription(const KesExtensionDescriptorPtr &descriptor);
    /// Whether both packages are verified by the same one of the program's keys.
    static bool signedBySameKey(const KesExtensionDescriptorPtr &a, const KesExtensionDescriptorPtr &b);

    /// Before an unsigned extension that needs a signature is installed.
    static KesAlertQuestion unsignedExtension(const KesExtensionDescriptorPtr &descriptor);
    /// Before a package that arrived through the sync folder from another machine first runs here. The
    /// machine is named by the name it gives itself, else by the start of its identifier, when known.
    static KesAlertQuestion syncedExtension(const KesExtensionDescriptorPtr &descriptor,
                                            const QString &machineName = QString(),
                                            const QString &machineIdentifier = QString());
    /// Before an install that a link or another program asked for; `source` says where it came from.
    static KesAlertQuestion installFromSource(const KesExtensionDescriptorPtr &descriptor,
                                              const QString &source);
    /// Before a package replaces the installed extension of its identifier and inherits its layout items,
    /// options and secrets; `installedOrigin` says how the installed one came.
    static KesAlertQuestion replaceExtension(const KesExtensionDescriptorPtr &candidate,
                                             const KesExtensionDescriptorPtr &installed,
                                             const QString &installedOrigin);
};
