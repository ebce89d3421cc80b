#pragma once

// The palette of action colours. A colour is stored and exchanged only as one of twelve lower-case keys;
// this class maps the keys to colours and names, lists them in palette order and says whether colour
// features are on at all (the setting EnableColorFeatures). Colours follow the light or dark theme: they
// are resolved each time they are asked for, so whoever keeps one asks again when the popup's look
// changes (KesPopupConfigDidChangeNotification). Readable from any thread.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class KesActionColor {
public:
    KesActionColor() = delete;

    /// Keys of a palette entry.
    static inline const QString kKeyKey = QStringLiteral("key");
    static inline const QString kNameKey = QStringLiteral("name");
    static inline const QString kColorKey = QStringLiteral("color");
    /// The setting that switches colour features on.
    static inline const QString kEnableColorFeaturesKey = QStringLiteral("EnableColorFeatures");

    /// The setting EnableColorFeatures. While it is off no layout item has an effective colour.
    static bool colorFeaturesEnabled();
    /// The twelve entries in palette order, each {"key", "name", "color"}, the colour for the current
    /// theme.
    static QList<QVariantMap> palette();
    /// red, orange, yellow, green, mint, teal, cyan, blue, indigo, purple, pink, brown.
    static const QStringList &orderedKeys();
    /// The entry of the key; empty when the argument is not a string, is empty or names no entry.
    static QVariantMap entryForKey(const QVariant &key);
    /// The key's colour for the current theme; invalid for an unknown key.
    static QColor colorForKey(const QString &key);
    static QColor colorForKey(const QString &key, bool darkAppearance);
    /// Keys are case-sensitive.
    static bool isValidKey(const QString &key);
    /// The English name; the key itself for an unknown key.
    static QString localizedNameForKey(const QString &key);
    /// Whether the application's palette is a dark one (false without a GUI application).
    static bool isDarkAppearance();
};
