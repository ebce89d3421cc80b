#include "Kes/shell/core/KesConfig.h"

#include "Kes/shell/core/KesConfigChanges.h"
#include "Kes/shell/core/KesErrors.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/HVFolders.h"
#include "XVKit/XVConfig.h"

#include "Platform/foundation/StringFormat.h"
#include "Platform/plist/PropertyList.h"

#include <QFile>
#include <QSaveFile>

#include <mutex>

namespace {

const QString kDateKey = QStringLiteral("Date");
const QString kBaseKey = QStringLiteral("Base");
const QString kAddKey = QStringLiteral("Add");
const QString kRemoveKey = QStringLiteral("Remove");
const QString kBackingFileName = QStringLiteral("_ConfigData");
const QDateTime kDistantPast(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);

// The sections whose kind their readers rely on: a section of another kind would be read as empty,
// silently, so an override that would leave one so is refused before anything is stored.
const struct {
    const char *name;
    QMetaType::Type type;
} kSectionKinds[] = {
    {"Constants", QMetaType::QVariantMap},
    {"KeyCombos", QMetaType::QVariantMap},
    {"Macros", QMetaType::QVariantMap},
    {"Policy", QMetaType::QVariantMap},
    {"Cursors", QMetaType::QVariantMap},
    {"AllArchiveApps", QMetaType::QVariantList},
    {"OtherURLSchemes", QMetaType::QVariantList},
    {"IncompatibleApps", QMetaType::QVariantList},
    {"IncompatibleAppsOverride", QMetaType::QVariantList},
};

struct State {
    std::mutex mutex;
    bool started = false;
    QString versionKey;
};

State &state()
{
    static auto *s = new State(); // used until exit
    return *s;
}

char g_senderTag;

std::optional<QVariantMap> readBackingFile()
{
    const QString path = KesConfig::backingFileURL().toLocalFile();
    if (path.isEmpty() || !QFile::exists(path))
        return std::nullopt;
    const QVariant contents = platform::PropertyList::readFile(path);
    if (contents.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return contents.toMap();
}

bool writeBackingFile(const QVariantMap &contents, QString *reason)
{
    const QString path = KesConfig::backingFileURL().toLocalFile();
    if (path.isEmpty()) {
        *reason = QStringLiteral("the data folder is not available");
        return false;
    }
    KesErrorPtr error;
    const QByteArray data =
        platform::PropertyList::toData(contents, platform::PropertyList::Format::Xml, &error);
    if (data.isEmpty()) {
        *reason = KesErrorChainDescription(error);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

// Called with the state's mutex held.
void startLocked(State &s)
{
    s.versionKey = QString::number(HVAppInfo::adjustedVersionNumber());
    s.started = true;
    const std::optional<QVariantMap> contents = readBackingFile();
    KesConfig::loadConfigWithOverrides(contents ? contents->value(s.versionKey) : QVariant());
}

bool fail(QString *errorMessage, const QString &message)
{
    if (errorMessage)
        *errorMessage = message;
    return false;
}

std::optional<QDateTime> dateOf(const QVariant &override)
{
    const QVariant date = override.toMap().value(kDateKey);
    if (override.typeId() != QMetaType::QVariantMap || date.typeId() != QMetaType::QDateTime ||
        !date.toDateTime().isValid())
        return std::nullopt;
    return date.toDateTime();
}

} // namespace

QString KesConfig::configFileExtension()
{
    return QStringLiteral("kestrixconfig");
}

QStringList KesConfig::resourceNames()
{
    return {QStringLiteral("Config"), QStringLiteral("Config-UI"), QStringLiteral("Config-Policy"),
            QStringLiteral("Config-Cursors")};
}

const void *KesConfig::notificationSender()
{
    return &g_senderTag;
}

void KesConfig::initialize()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.started)
        startLocked(s);
}

platform::NotificationCenter::Token KesConfig::loadWithBlock(std::function<void()> block)
{
    initialize();
    block();
    return platform::NotificationCenter::defaultCenter().addObserver(
        KesConfigDidChangeNotification, notificationSender(),
        [block = std::move(block)](const platform::Notification &) { block(); });
}

namespace {

struct Proposal {
    QVariantMap contents; // the backing file's dictionary
    QVariantMap override; // to store under the version key
    QVariantMap config;   // the configuration it would give
};

std::optional<Proposal> propose(const QVariant &object, QString *errorMessage)
{
    const auto refuse = [errorMessage](const QString &message) {
        fail(errorMessage, message);
        return std::nullopt;
    };
    if (object.typeId() != QMetaType::QVariantMap)
        return refuse(QStringLiteral("Bad plist"));
    const QString key = KesConfig::versionKey();
    const QVariant newOverride = object.toMap().value(key);
    if (newOverride.typeId() != QMetaType::QVariantMap)
        return refuse(
            platform::format(QStringLiteral("No configuration dictionary found for version key %@"), key));

    Proposal proposal;
    proposal.contents = readBackingFile().value_or(QVariantMap());
    const std::optional<QVariantMap> updated =
        KesConfig::dictionaryUpdatingConfig(proposal.contents.value(key), newOverride);
    if (!updated)
        return refuse(QStringLiteral("The supplied configuration timetamp is missing or outdated"));
    proposal.override = *updated;

    const QVariantMap shipped = XVMergeConfigResources(KesConfig::resourceNames());
    proposal.config = shipped;
    KesConfig::applyOverride(proposal.config, proposal.override);
    const QStringList kindErrors = KesConfig::sectionKindErrors(proposal.config);
    if (!kindErrors.isEmpty())
        return refuse(kindErrors.first());
    // A file may come from anywhere: it never weakens the policy or moves a service address.
    const QStringList refusals = KesConfigChanges::refusals(shipped, XVCurrentConfig(), proposal.config);
    if (!refusals.isEmpty())
        return refuse(refusals.join(QLatin1Char(' ')));
    return proposal;
}

} // namespace

std::optional<QVariantMap> KesConfig::proposedConfiguration(const QVariant &object, QString *errorMessage)
{
    const std::optional<Proposal> proposal = propose(object, errorMessage);
    return proposal ? std::optional<QVariantMap>(proposal->config) : std::nullopt;
}

bool KesConfig::installConfigDictionary(const QVariant &object, QString *errorMessage)
{
    std::optional<Proposal> proposal = propose(object, errorMessage);
    if (!proposal)
        return false;
    proposal->contents.insert(versionKey(), proposal->override);
    QString reason;
    if (!writeBackingFile(proposal->contents, &reason))
        return fail(errorMessage,
                    platform::format(QStringLiteral("The configuration could not be saved: %@"), reason));

    loadConfigWithOverrides(proposal->override);
    platform::NotificationCenter::defaultCenter().post(KesConfigDidChangeNotification, notificationSender());
    return true;
}

std::optional<QVariantMap> KesConfig::dictionaryUpdatingConfig(const QVariant &stored,
                                                               const QVariant &newOverride)
{
    const QDateTime storedDate = dateOf(stored).value_or(kDistantPast);
    const std::optional<QDateTime> newDate = dateOf(newOverride);
    if (!newDate || *newDate < storedDate)
        return std::nullopt;
    return newOverride.toMap();
}

QString KesConfig::configIdentifier()
{
    const std::optional<QVariantMap> contents = backingFileContents();
    const std::optional<QDateTime> date = contents ? dateOf(contents->value(versionKey())) : std::nullopt;
    return date ? date->toUTC().toString(Qt::ISODate) : QStringLiteral("*");
}

void KesConfig::loadConfigWithOverrides(const QVariant &overrides)
{
    XVLoadConfig(resourceNames(), [&overrides](QVariantMap &config) { applyOverride(config, overrides); });
}

void KesConfig::applyOverride(QVariantMap &config, const QVariant &override)
{
    if (override.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap parts = override.toMap();

    const QVariant base = parts.value(kBaseKey);
    if (base.typeId() == QMetaType::QVariantMap) {
        const QVariantMap entries = base.toMap();
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
            config.insert(it.key(), it.value());
    }

    const QVariant add = parts.value(kAddKey);
    if (add.typeId() == QMetaType::QVariantMap) {
        const QVariantMap entries = add.toMap();
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
            const auto current = config.find(it.key());
            if (current == config.end())
                continue;
            const QVariant &added = it.value();
            if (current->typeId() == QMetaType::QVariantList && added.typeId() == QMetaType::QVariantList) {
                *current = current->toList() + added.toList();
            } else if (current->typeId() == QMetaType::QVariantMap &&
                       added.typeId() == QMetaType::QVariantMap) {
                QVariantMap merged = current->toMap();
                const QVariantMap addedEntries = added.toMap();
                for (auto a = addedEntries.constBegin(); a != addedEntries.constEnd(); ++a)
                    merged.insert(a.key(), a.value());
                *current = merged;
            }
        }
    }

    const QVariant remove = parts.value(kRemoveKey);
    if (remove.typeId() == QMetaType::QVariantMap) {
        const QVariantMap entries = remove.toMap();
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
            if (it.value().typeId() != QMetaType::QVariantList)
                continue;
            const QVariantList listed = it.value().toList();
            const auto current = config.find(it.key());
            if (current == config.end())
                continue;
            if (current->typeId() == QMetaType::QVariantList) {
                QVariantList items = current->toList();
                items.removeIf([&listed](const QVariant &item) { return listed.contains(item); });
                *current = items;
            } else if (current->typeId() == QMetaType::QVariantMap) {
                QVariantMap items = current->toMap();
                for (const QVariant &key : listed) {
                    if (key.typeId() == QMetaType::QString)
                        items.remove(key.toString());
                }
                *current = items;
            }
        }
    }
}

QStringList KesConfig::sectionKindErrors(const QVariantMap &config)
{
    QStringList errors;
    for (const auto &section : kSectionKinds) {
        const QString name = QString::fromLatin1(section.name);
        const auto it = config.constFind(name);
        if (it == config.constEnd() || it->typeId() == section.type)
            continue;
        errors.append(platform::format(QStringLiteral("The configuration section %@ must be %@"), name,
                                       section.type == QMetaType::QVariantMap ? QStringLiteral("a dictionary")
                                                                              : QStringLiteral("an array")));
    }
    return errors;
}

QString KesConfig::versionKey()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.started)
        startLocked(s);
    return s.versionKey;
}

QUrl KesConfig::backingFileURL()
{
    const QUrl folder = HVFolders::appSupportSubDirWithPathComponents({});
    return folder.isEmpty() ? QUrl() : folder.resolved(QUrl(kBackingFileName));
}

std::optional<QVariantMap> KesConfig::backingFileContents()
{
    return readBackingFile();
}

void KesConfig::resetForTesting()
{
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        startLocked(s);
    }
    platform::NotificationCenter::defaultCenter().post(KesConfigDidChangeNotification, notificationSender());
}
