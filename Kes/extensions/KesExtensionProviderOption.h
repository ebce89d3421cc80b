#pragma once

// An extension's option as the action provider base and the runtime see it: adopts their interface over
// the declared option, which stays the one description of it.

#include "Kes/actions/provider/KesActionProviderOption.h"
#include "Kes/extensions/KesExtensionOption.h"

class KesExtensionProviderOption : public KesActionProviderOption {
public:
    explicit KesExtensionProviderOption(KesExtensionOptionPtr option);

    const KesExtensionOptionPtr &option() const { return m_option; }

    QString identifier() const override;
    qint32 type() const override;
    QVariant defaultValue() const override;
    bool noneable() const override;
    QStringList values() const override;
    bool userConfigurable() const override;
    bool exclude() const override;
    /// KesDefaultValueForOption, the extension options' own rule.
    QVariant effectiveDefaultValue() const override;

private:
    KesExtensionOptionPtr m_option;
};
