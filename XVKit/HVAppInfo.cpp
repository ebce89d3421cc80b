#include "XVKit/HVAppInfo.h"

#include "XVKit/XVDefaults.h"
#include "XVKit/XVStringUtils.h"

#include "Platform/bundle/Bundle.h"
#include "Platform/foundation/StringFormat.h"

#include <limits>
#include <mutex>
#include <optional>

namespace {

const QString kProviderClassKey = QStringLiteral("HVAppInfoProviderClass");
const QString kChannelKey = QStringLiteral("HarrowindReleaseChannel");
const QString kEditionKey = QStringLiteral("HarrowindReleaseEdition");
const QString kVersionOffsetKey = QStringLiteral("HVVersionOffset");

const QString kChannelDevelopment = QStringLiteral("development");
const QString kChannelBeta = QStringLiteral("beta");
const QString kEditionStandalone = QStringLiteral("standalone");
const QString kEditionAppStore = QStringLiteral("appstore");

struct Fixed {
    std::shared_ptr<const HVAppInfoProvider> provider;
    qint64 lastRunVersion = 0;
    QString channel;
    QString edition;
};

struct State {
    std::mutex mutex;
    std::optional<Fixed> fixed;
    std::mutex installIdMutex;
    QString installId;
};

State &state()
{
    static auto *s = new State(); // read from any thread until exit
    return *s;
}

QVariant infoValue(const QString &key)
{
    return platform::Bundle::main()->objectForInfoDictionaryKey(key);
}

QString stringInfoValue(const QString &key)
{
    const QVariant value = infoValue(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QString channelForValue(const QString &value)
{
    if (value == QLatin1String("Production"))
        return QStringLiteral("production");
    if (value == QLatin1String("Beta"))
        return kChannelBeta;
    if (value == QLatin1String("Development"))
        return kChannelDevelopment;
    return {};
}

QString editionForValue(const QString &value)
{
    if (value == QLatin1String("Standalone"))
        return kEditionStandalone;
    if (value == QLatin1String("MAS"))
        return kEditionAppStore;
    return {};
}

// The leading integer of the text after white space, with an optional sign; none when no digit follows.
std::optional<qint64> leadingInteger(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    const qsizetype firstDigit = i;
    qint64 value = 0;
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    while (i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
        const int digit = text.at(i).unicode() - '0';
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit; // saturate rather than wrap
        ++i;
    }
    if (i == firstDigit)
        return std::nullopt;
    return negative ? -value : value;
}

qint64 integerInfoValue(const QString &key)
{
    const QVariant value = infoValue(key);
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        return value.toLongLong();
    case QMetaType::Double:
        return static_cast<qint64>(value.toDouble());
    case QMetaType::QString:
        return leadingInteger(value.toString()).value_or(0);
    default:
        return 0;
    }
}

qint64 adjustedVersionForChannel(const QString &channel)
{
    const qint64 build = HVAppInfo::versionNumber();
    const qint64 offset = integerInfoValue(kVersionOffsetKey);
    if (channel == kChannelDevelopment || build < offset)
        return build;
    return build - offset;
}

Fixed fixed()
{
    State &s = state();
    std::optional<qint64> adjustedToStore;
    Fixed result;
    {
        std::lock_guard lock(s.mutex);
        if (!s.fixed) {
            Fixed f;
            const QVariant className = infoValue(kProviderClassKey);
            f.provider = HVAppInfoProvider::classNamed(
                className.typeId() == QMetaType::QString ? className.toString() : QStringLiteral("unk"));
            f.lastRunVersion = XVDefaults::defaults().integerForKey(HVLastRunVersionKey);
            // The channel is read before this run's version is stored: the development channel stores
            // the unadjusted build number, or it would look like a first run of its version every launch.
            f.channel = channelForValue(stringInfoValue(kChannelKey));
            f.edition = editionForValue(stringInfoValue(kEditionKey));
            adjustedToStore = adjustedVersionForChannel(f.channel);
            s.fixed = std::move(f);
        }
        result = *s.fixed;
    }
    // Stored outside the lock, so that an observer of the key may ask this class again.
    if (adjustedToStore)
        XVDefaults::defaults().setInteger(*adjustedToStore, HVLastRunVersionKey);
    return result;
}

} // namespace

QString HVAppInfo::releaseChannel()
{
    return fixed().channel;
}

QString HVAppInfo::releaseEdition()
{
    return fixed().edition;
}

QString HVAppInfo::buildDescription()
{
    const QString edition = releaseEdition();
    QString description = edition == kEditionAppStore     ? QStringLiteral("App Store Edition")
                          : edition == kEditionStandalone ? QStringLiteral("Standalone Edition")
                                                          : QStringLiteral("Unknown");
    const QString channel = releaseChannel();
    if (channel == kChannelBeta || channel == kChannelDevelopment)
        description += QStringLiteral(" \u2014 Beta");
    return description;
}

QString HVAppInfo::editionTwoLetterCode()
{
    const QString edition = releaseEdition();
    if (edition == kEditionStandalone)
        return QStringLiteral("sa");
    if (edition == kEditionAppStore)
        return QStringLiteral("as");
    return QStringLiteral("uk");
}

QString HVAppInfo::fourLetterCode()
{
    const QString code = twoLetterCode();
    return code.isNull() ? QString() : code + editionTwoLetterCode();
}

std::shared_ptr<const HVAppInfoProvider> HVAppInfo::providerClass()
{
    return fixed().provider;
}

QString HVAppInfo::bundleIdentifier()
{
    const auto provider = providerClass();
    return provider ? provider->bundleIdentifier() : QString();
}

QString HVAppInfo::displayName()
{
    const auto provider = providerClass();
    return provider ? provider->displayName() : QString();
}

QString HVAppInfo::slugName()
{
    const auto provider = providerClass();
    return provider ? provider->slugName() : QString();
}

QString HVAppInfo::twoLetterCode()
{
    const auto provider = providerClass();
    return provider ? provider->twoLetterCode() : QString();
}

std::optional<QDateTime> HVAppInfo::buildDate()
{
    const auto provider = providerClass();
    return provider ? provider->buildDate() : std::nullopt;
}

QString HVAppInfo::appSupportDirName()
{
    const auto provider = providerClass();
    return provider ? provider->appSupportDirName() : QString();
}

std::optional<QSet<QString>> HVAppInfo::urlSchemes()
{
    const auto provider = providerClass();
    return provider ? std::optional<QSet<QString>>(provider->urlSchemes()) : std::nullopt;
}

QString HVAppInfo::versionString()
{
    return platform::format(QStringLiteral("%@"), infoValue(QStringLiteral("CFBundleShortVersionString")));
}

QString HVAppInfo::longVersionString()
{
    const QVariant build = infoValue(QStringLiteral("CFBundleVersion"));
    const std::optional<qint64> number =
        build.isValid() ? leadingInteger(build.toString()) : std::optional<qint64>();
    return platform::format(QStringLiteral("%@ (%@)"), versionString(),
                            number ? QVariant::fromValue(*number) : QVariant());
}

qint64 HVAppInfo::versionNumber()
{
    const QVariant build = infoValue(QStringLiteral("CFBundleVersion"));
    return build.isValid() ? leadingInteger(build.toString()).value_or(0) : 0;
}

qint64 HVAppInfo::adjustedVersionNumber()
{
    return adjustedVersionForChannel(releaseChannel());
}

qint64 HVAppInfo::lastRunVersion()
{
    return fixed().lastRunVersion;
}

bool HVAppInfo::firstRun()
{
    return lastRunVersion() <= 0;
}

bool HVAppInfo::firstRunOfThisVersion()
{
    return lastRunVersion() < adjustedVersionNumber();
}

QString HVAppInfo::appInstallId()
{
    State &s = state();
    std::lock_guard lock(s.installIdMutex);
    if (s.installId.isEmpty()) {
        const QVariant value = XVDefaults::defaults().objectForKey(HVAppInstallIdKey);
        QString stored = value.typeId() == QMetaType::QString ? value.toString() : QString();
        if (stored.isEmpty()) {
            stored = XVCreateUUIDString().toLower();
            XVDefaults::defaults().setString(stored, HVAppInstallIdKey);
        }
        s.installId = stored;
    }
    return s.installId;
}

QString HVAppInfo::debugDescription()
{
    QString text;
    text += platform::format(QStringLiteral("  App Name: %@\n"), displayName());
    text += platform::format(QStringLiteral("  Bundle ID: %@\n"), bundleIdentifier());
    text += platform::format(QStringLiteral("  Version: %@ (adj:%@) (last:%@)\n"), longVersionString(),
                             adjustedVersionNumber(), lastRunVersion());
    text += platform::format(QStringLiteral("  Build: %@\n"), buildDescription());
    text +=
        platform::format(QStringLiteral("  Slug: %@, FourLetterCode: %@\n"), slugName(), fourLetterCode());
    return text;
}

void HVAppInfo::resetForTesting()
{
    State &s = state();
    {
        std::lock_guard lock(s.mutex);
        s.fixed.reset();
    }
    std::lock_guard lock(s.installIdMutex);
    s.installId.clear();
}
