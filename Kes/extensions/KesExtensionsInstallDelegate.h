#pragma once

// What the installer tells and asks of the program: an interactive install's result, and the questions
// before an unsigned extension that needs a signature, an install that a link or another program asked
// for, and a package that would take over an installed extension not signed by the same key. Main thread.

#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/KesExtensionDescriptor.h"

#include "Platform/foundation/KesError.h"

class KesExtensionsInstallDelegate {
public:
    virtual ~KesExtensionsInstallDelegate() = default;

    virtual void extensionsInstallDidInstallExtension(const KesExtensionPtr &extension) = 0;
    virtual void extensionsInstallDidFailWithError(const KesErrorPtr &error) = 0;
    virtual bool
    extensionsInstallShouldInstallUnsignedExtension(const KesExtensionDescriptorPtr &descriptor) = 0;
    /// Asked for every install from the URL scheme, whatever the package is; `source` names where it came
    /// from. The answer also stands for the unsigned-extension question.
    virtual bool
    extensionsInstallShouldInstallExtensionFromSource(const KesExtensionDescriptorPtr &descriptor,
                                                      const QString &source) = 0;
    /// The package would replace the installed extension of its identifier (which came the way
    /// `installedOrigin` says) and inherit its layout items, options and secrets, and the same key did not
    /// sign both. The answer also stands for the unsigned-extension question.
    virtual bool extensionsInstallShouldReplaceExtension(const KesExtensionDescriptorPtr &descriptor,
                                                         const KesExtensionPtr &installed,
                                                         const QString &installedOrigin) = 0;
};
