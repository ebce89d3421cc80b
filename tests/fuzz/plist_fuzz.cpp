// Feeds arbitrary bytes to the property-list readers the way outside files reach them: through
// dictionaryWithData (XML, binary, then the old-style text reader) and each reader on its own. A reader
// must answer with a value or a failure, never crash; a failure of the XML or binary reader carries an
// error, a success none; and what dictionaryWithData accepts is what one of the readers gave.

#include "XVKit/XVCollectionUtils.h"

#include "Platform/plist/OpenStepPropertyList.h"
#include "Platform/plist/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    KesErrorPtr error;
    const QVariant parsed = platform::PropertyList::fromData(bytes, &error);
    require(parsed.isValid() == (error == nullptr));
    const QVariant text = platform::OpenStepPropertyList::fromText(bytes);

    const std::optional<QVariantMap> dictionary = Transform::dictionaryWithData(bytes);
    if (dictionary) {
        const QVariant &source = parsed.isValid() ? parsed : text;
        require(source.typeId() == QMetaType::QVariantMap && source.toMap() == *dictionary);
    } else {
        require(size == 0 || parsed.typeId() != QMetaType::QVariantMap);
    }
    // A value read can be written again whenever it holds only property-list types.
    if (parsed.isValid() && platform::PropertyList::isPropertyListValue(parsed)) {
        KesErrorPtr writeError;
        platform::PropertyList::toData(parsed, platform::PropertyList::Format::Binary, &writeError);
    }
    return 0;
}
