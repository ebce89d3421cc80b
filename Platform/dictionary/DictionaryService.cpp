/*
 * Holds the process-wide dictionary in one slot that both static functions reach, along with the
 * factory that makes a WordNetDictionary.
 */
#include "Platform/dictionary/DictionaryService.h"

#include "Platform/dictionary/linux/WordNetDictionary.h"
#include "Platform/foundation/InstalledInstance.h"

namespace platform {

namespace {
InstalledInstance<DictionaryService> &installed()
{
    // Never deleted, so code that still runs during static destruction can reach the slot.
    static auto *slot = new InstalledInstance<DictionaryService>(
        []() -> std::shared_ptr<DictionaryService> { return std::make_shared<WordNetDictionary>(); });
    return *slot;
}
} // namespace

DictionaryService::~DictionaryService() = default;

std::shared_ptr<DictionaryService> DictionaryService::shared()
{
    return installed().get();
}

void DictionaryService::setShared(std::shared_ptr<DictionaryService> dictionary)
{
    installed().set(std::move(dictionary));
}

} // namespace platform
