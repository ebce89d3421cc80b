#pragma once

// An extension's option as its action provider declares it: the option object seen through the provider
// interface. The resolved action items read and write its values in the options store through the
// wrapped option.

#include "Kes/actions/provider/KesActionProviderOption.h"
#include "Kes/extensions/KesExtensionOption.h"

#include <QList>

#include <memory>

class KesExtensionProviderOption final : public KesActionProviderOption {
public:
    explicit KesExtensionProviderOption(KesExtensionOptionPtr option);

    /// The options in order, each wrapped; null options are left out.
    static QList<KesActionProviderOptionPtr> wrap(const QList<KesExtensionOptionPtr> &options);
    /// The wrapped option of a provider option; null when it wraps none.
    static KesExtensionOptionPtr extensionOptionOf(const KesRuntimeOptionPtr &option);

    const KesExtensionOptionPtr &extensionOption() const { return m_option; }

    QString identifier() const override;
    qint32 type() const override;
    QVariant defaultValue() const override;
    bool noneable() const override;
    QStringList values() const override;
    bool userConfigurable() const override;
    bool exclude() const override;
    QVariant effectiveDefaultValue() const override;

private:
    KesExtensionOptionPtr m_option;
};
