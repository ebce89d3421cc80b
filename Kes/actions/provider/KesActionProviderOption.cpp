#include "Kes/actions/provider/KesActionProviderOption.h"

KesActionProviderOption::~KesActionProviderOption() = default;

QVariant KesActionProviderOption::effectiveDefaultValue() const
{
    const QVariant declared = defaultValue();
    if (declared.isValid())
        return declared;
    switch (type()) {
    case Multiple: {
        if (noneable())
            return QString(QLatin1String(""));
        const QStringList choices = values();
        return choices.isEmpty() ? QString(QLatin1String("")) : choices.first();
    }
    case Boolean:
        return true;
    default:
        return QString(QLatin1String(""));
    }
}
