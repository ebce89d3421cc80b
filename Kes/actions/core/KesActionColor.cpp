#include "Kes/actions/core/KesActionColor.h"

#include "XVKit/XVDefaults.h"

#include <QGuiApplication>
#include <QPalette>

#include <array>

namespace {

struct PaletteColor {
    const char *key;
    const char *name;
    QRgb light;
    QRgb dark;
};

// Our own shades: the light ones hold up on a light bar, the dark ones are lifted for a dark bar.
constexpr std::array<PaletteColor, 12> kPalette{{
    {"red", "Red", 0xD93B3B, 0xFF6464},
    {"orange", "Orange", 0xE5740E, 0xFF9E45},
    {"yellow", "Yellow", 0xC99A06, 0xFFD43B},
    {"green", "Green", 0x2F9A48, 0x4FCC6C},
    {"mint", "Mint", 0x10A392, 0x50D6C6},
    {"teal", "Teal", 0x2B8A9A, 0x5DBFCE},
    {"cyan", "Cyan", 0x189CD6, 0x5CCAF6},
    {"blue", "Blue", 0x2D6CDB, 0x5C9BFF},
    {"indigo", "Indigo", 0x5147C6, 0x8E86FF},
    {"purple", "Purple", 0x8B42C4, 0xC08BFF},
    {"pink", "Pink", 0xD43069, 0xFF7BA7},
    {"brown", "Brown", 0x8C6746, 0xC29C79},
}};

// A window colour below this lightness makes the theme dark.
constexpr int kDarkLightnessBelow = 128;

const PaletteColor *find(const QString &key)
{
    if (key.isEmpty())
        return nullptr;
    for (const PaletteColor &entry : kPalette) {
        if (key == QLatin1String(entry.key))
            return &entry;
    }
    return nullptr;
}

QVariantMap entryOf(const PaletteColor &entry, bool dark)
{
    return {
        {KesActionColor::kKeyKey, QString::fromLatin1(entry.key)},
        {KesActionColor::kNameKey, QString::fromLatin1(entry.name)},
        {KesActionColor::kColorKey, QVariant::fromValue(QColor::fromRgb(dark ? entry.dark : entry.light))}};
}

} // namespace

bool KesActionColor::colorFeaturesEnabled()
{
    return XVDefaults::defaults().boolForKey(kEnableColorFeaturesKey);
}

QList<QVariantMap> KesActionColor::palette()
{
    const bool dark = isDarkAppearance();
    QList<QVariantMap> entries;
    entries.reserve(static_cast<qsizetype>(kPalette.size()));
    for (const PaletteColor &entry : kPalette)
        entries.append(entryOf(entry, dark));
    return entries;
}

const QStringList &KesActionColor::orderedKeys()
{
    static const QStringList keys = [] {
        QStringList list;
        for (const PaletteColor &entry : kPalette)
            list.append(QString::fromLatin1(entry.key));
        return list;
    }();
    return keys;
}

QVariantMap KesActionColor::entryForKey(const QVariant &key)
{
    if (key.typeId() != QMetaType::QString)
        return {};
    const PaletteColor *entry = find(key.toString());
    return entry ? entryOf(*entry, isDarkAppearance()) : QVariantMap();
}

QColor KesActionColor::colorForKey(const QString &key)
{
    return colorForKey(key, isDarkAppearance());
}

QColor KesActionColor::colorForKey(const QString &key, bool darkAppearance)
{
    const PaletteColor *entry = find(key);
    if (!entry)
        return QColor();
    return QColor::fromRgb(darkAppearance ? entry->dark : entry->light);
}

bool KesActionColor::isValidKey(const QString &key)
{
    return find(key) != nullptr;
}

QString KesActionColor::localizedNameForKey(const QString &key)
{
    const PaletteColor *entry = find(key);
    return entry ? QString::fromLatin1(entry->name) : key;
}

bool KesActionColor::isDarkAppearance()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < kDarkLightnessBelow;
}
