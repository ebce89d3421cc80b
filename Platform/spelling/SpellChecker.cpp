#include "Platform/spelling/SpellChecker.h"

#include "Platform/foundation/InstalledInstance.h"
#include "Platform/spelling/linux/HunspellSpellChecker.h"

namespace platform {

namespace {
InstalledInstance<SpellChecker> &installed()
{
    static auto *slot = new InstalledInstance<SpellChecker>(
        []() -> std::shared_ptr<SpellChecker> { return std::make_shared<HunspellSpellChecker>(); });
    return *slot;
}
} // namespace

SpellChecker::~SpellChecker() = default;

std::shared_ptr<SpellChecker> SpellChecker::shared()
{
    return installed().get();
}

void SpellChecker::setShared(std::shared_ptr<SpellChecker> checker)
{
    installed().set(std::move(checker));
}

QString SpellChecker::normalizedLanguageCode(const QString &code)
{
    QString normalized = code.trimmed();
    normalized.replace(QLatin1Char('-'), QLatin1Char('_'));
    return normalized;
}

} // namespace platform
