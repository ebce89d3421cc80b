// Feeds arbitrary bytes to the folder mirror's readers as another machine's files reach them: framed
// with a matching digest (so that the schema checks are what is exercised) and as they stand. A reader
// must answer with a file or an error, never crash; what it accepts must survive being written again.

#include "Platform/store/StoreModel.h"
#include "Platform/store/linux/SyncChangeFile.h"

#include <QCryptographicHash>

#include "tests/fuzz/FuzzRequire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// Entities with an attribute of every type and a to-one relationship, as the program's model has.
const platform::StoreModel &model()
{
    using platform::AttributeType;
    static const auto *model = new platform::StoreModel(
        QStringLiteral("Fuzz"), 1,
        {platform::EntityDescription(QStringLiteral("Folder"),
                                     {{QStringLiteral("name"), AttributeType::String}},
                                     {{QStringLiteral("items"), QStringLiteral("Item"),
                                       QStringLiteral("folder"), true, platform::DeleteRule::Cascade}}),
         platform::EntityDescription(QStringLiteral("Item"),
                                     {{QStringLiteral("s"), AttributeType::String},
                                      {QStringLiteral("b"), AttributeType::Boolean},
                                      {QStringLiteral("i"), AttributeType::Integer32},
                                      {QStringLiteral("l"), AttributeType::Integer64},
                                      {QStringLiteral("d"), AttributeType::Decimal},
                                      {QStringLiteral("t"), AttributeType::Date},
                                      {QStringLiteral("x"), AttributeType::Binary},
                                      {QStringLiteral("m"), AttributeType::Dictionary}},
                                     {{QStringLiteral("folder"), QStringLiteral("Folder"),
                                       QStringLiteral("items"), false, platform::DeleteRule::Nullify}})});
    return *model;
}

void check(const QByteArray &data)
{
    KesErrorPtr error;
    const std::optional<platform::SyncChangeFile> file =
        platform::SyncChangeFileCodec::decodeChangeFile(data, model(), &error);
    require(file.has_value() == (error == nullptr));
    if (file) {
        const QByteArray again = platform::SyncChangeFileCodec::encodeChangeFile(*file, model());
        const std::optional<platform::SyncChangeFile> reread =
            platform::SyncChangeFileCodec::decodeChangeFile(again, model(), nullptr);
        require(reread && reread->records.size() == file->records.size() &&
                reread->sequence == file->sequence);
    }
    error.reset();
    const std::optional<platform::SyncPeerFile> peer =
        platform::SyncChangeFileCodec::decodePeerFile(data, &error);
    require(peer.has_value() == (error == nullptr));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray payload = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    check(payload);
    check("KXSYNC1\n" + QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex() + "\n" +
          payload);
    return 0;
}
