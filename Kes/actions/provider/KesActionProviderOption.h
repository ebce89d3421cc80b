#pragma once

// What the action provider base needs of an option a provider declares: its type, declared default and
// choices, and whether the user sets it or scripts see it. The extension option class adopts it; its
// effective default is the rule every provider shares.

#include "Kes/runtime/KesRuntimeOption.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class KesActionProviderOption : public KesRuntimeOption {
public:
    /// The option types as extensions declare them.
    enum Type : qint32 { Multiple = 1, String = 2, Boolean = 3, Password = 4, Secret = 5, Heading = 6 };

    ~KesActionProviderOption() override;

    virtual qint32 type() const = 0;
    /// Invalid when the option declares none.
    virtual QVariant defaultValue() const = 0;
    /// Whether a multiple-choice option may be left without a choice.
    virtual bool noneable() const = 0;
    /// The choices of a multiple-choice option, in order.
    virtual QStringList values() const = 0;
    /// Whether the settings let the user set it (not a heading).
    virtual bool userConfigurable() const = 0;
    /// Kept out of the options scripts see (headings and passwords).
    virtual bool exclude() const = 0;

    bool isSecret() const override { return type() == Secret; }
    /// The declared default; else, for a multiple choice, "" when none is allowed, else the first choice
    /// (or ""); true for a boolean; "" for every other type.
    QVariant effectiveDefaultValue() const override;
};

using KesActionProviderOptionPtr = std::shared_ptr<const KesActionProviderOption>;
