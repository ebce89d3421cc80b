/*
 * Adapts extension options to the provider interface: wrap() puts them in, extensionOptionOf()
 * gets them back, and the getters forward to the shared, immutable option. They use it unchecked,
 * so an adapter must be built with a non-null option, as wrap() ensures.
 */
#include "Kes/extensions/KesExtensionProviderOption.h"

KesExtensionProviderOption::KesExtensionProviderOption(KesExtensionOptionPtr option)
    : m_option(std::move(option))
{}

QList<KesActionProviderOptionPtr>
KesExtensionProviderOption::wrap(const QList<KesExtensionOptionPtr> &options)
{
    QList<KesActionProviderOptionPtr> wrapped;
    for (const KesExtensionOptionPtr &option : options) {
        if (option)
            wrapped.append(std::make_shared<const KesExtensionProviderOption>(option));
    }
    return wrapped;
}

KesExtensionOptionPtr KesExtensionProviderOption::extensionOptionOf(const KesRuntimeOptionPtr &option)
{
    // The cast gives null both for a null pointer and for a runtime option of another class.
    const auto wrapped = std::dynamic_pointer_cast<const KesExtensionProviderOption>(option);
    return wrapped ? wrapped->m_option : nullptr;
}

QString KesExtensionProviderOption::identifier() const
{
    return m_option->identifier();
}

qint32 KesExtensionProviderOption::type() const
{
    // The enum's number crosses the interface, for example 3 for Boolean.
    return static_cast<qint32>(m_option->type());
}

QVariant KesExtensionProviderOption::defaultValue() const
{
    return m_option->defaultValue();
}

bool KesExtensionProviderOption::noneable() const
{
    return m_option->noneable();
}

QStringList KesExtensionProviderOption::values() const
{
    return m_option->values();
}

bool KesExtensionProviderOption::userConfigurable() const
{
    return m_option->userConfigurable();
}

bool KesExtensionProviderOption::exclude() const
{
    return m_option->exclude();
}

QVariant KesExtensionProviderOption::effectiveDefaultValue() const
{
    // Differs from defaultValue() when nothing is declared: a Boolean option then gives true here
    // but an invalid QVariant there.
    return KesDefaultValueForOption(*m_option);
}
