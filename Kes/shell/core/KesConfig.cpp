#include "Kes/shell/core/KesConfig.h"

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

bool KesConfig::installConfigDictionary(const QVariant &object, QString *errorMessage)
{
    if (object.typeId() != QMetaType::QVariantMap)
        return fail(errorMessage, QStringLiteral("Bad plist"));
    const QString key = versionKey();
    const QVariant newOverride = object.toMap().value(key);
    if (newOverride.typeId() != QMetaType::QVariantMap)
        return fail(
            errorMessage,
            platform::format(QStringLiteral("No configuration dictionary found for version key %@"), key));

    QVariantMap contents = readBackingFile().value_or(QVariantMap());
    const std::optional<QVariantMap> updated = dictionaryUpdatingConfig(contents.value(key), newOverride);
    if (!updated)
        return fail(errorMessage,
                    QStringLiteral("The supplied configuration timetamp is missing or outdated"));

    QVariantMap trial = XVMergeConfigResources(resourceNames());
    applyOverride(trial, *updated);
    const QStringList kindErrors = sectionKindErrors(trial);
    if (!kindErrors.isEmpty())
        return fail(errorMessage, kindErrors.first());

    contents.insert(key, *updated);
    QString reason;
    if (!writeBackingFile(contents, &reason))
        return fail(errorMessage,
                    platform::format(QStringLiteral("The configuration could not be saved: %@"), reason));

    loadConfigWithOverrides(*updated);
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
