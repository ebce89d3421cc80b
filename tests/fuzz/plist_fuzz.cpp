// Feeds arbitrary bytes to the property-list readers the way outside files reach them: through
// dictionaryWithData (XML, binary, then the old-style text reader) and each reader on its own. A reader
// must answer with a value or a failure, never crash; a failure of the XML or binary reader carries an
// error, a success none; and what dictionaryWithData accepts is what one of the readers gave.

#include "XVKit/XVCollectionUtils.h"

#include "Platform/plist/OpenStepPropertyList.h"
#include "Platform/plist/PropertyList.h"

#include "tests/fuzz/FuzzRequire.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// QVariant's own equality says a NaN read twice differs from itself, and a binary list may hold one.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::Double)
        return a.toDouble() == b.toDouble() || (std::isnan(a.toDouble()) && std::isnan(b.toDouble()));
    if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!sameValue(x.at(i), y.at(i)))
                return false;
        return true;
    }
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap(), y = b.toMap();
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.constBegin(); it != x.constEnd(); ++it)
            if (!sameValue(it.value(), y.value(it.key())))
                return false;
        return true;
    }
    return a == b;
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
        require(source.typeId() == QMetaType::QVariantMap && sameValue(source, QVariant(*dictionary)));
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
