#include "Platform/accessibility/MenuKeyBinding.h"

#include <QHash>
#include <QStringList>

namespace platform {

namespace {

// Named keys as GTK (keysym names) and Qt (QKeySequence text) spell them, lower-cased.
const QHash<QString, int> &namedKeyCodes()
{
    static const QHash<QString, int> table = {
        {QStringLiteral("return"), 0x24},    {QStringLiteral("enter"), 0x24},
        {QStringLiteral("tab"), 0x30},       {QStringLiteral("backspace"), 0x33},
        {QStringLiteral("escape"), 0x35},    {QStringLiteral("esc"), 0x35},
        {QStringLiteral("delete"), 0x75},    {QStringLiteral("del"), 0x75},
        {QStringLiteral("home"), 0x73},      {QStringLiteral("end"), 0x77},
        {QStringLiteral("pgup"), 0x74},      {QStringLiteral("page_up"), 0x74},
        {QStringLiteral("prior"), 0x74},     {QStringLiteral("pgdown"), 0x79},
        {QStringLiteral("page_down"), 0x79}, {QStringLiteral("next"), 0x79},
        {QStringLiteral("left"), 0x7B},      {QStringLiteral("right"), 0x7C},
        {QStringLiteral("down"), 0x7D},      {QStringLiteral("up"), 0x7E},
        {QStringLiteral("f1"), 0x7A},        {QStringLiteral("f2"), 0x78},
        {QStringLiteral("f3"), 0x63},        {QStringLiteral("f4"), 0x76},
        {QStringLiteral("f5"), 0x60},        {QStringLiteral("f6"), 0x61},
        {QStringLiteral("f7"), 0x62},        {QStringLiteral("f8"), 0x64},
        {QStringLiteral("f9"), 0x65},        {QStringLiteral("f10"), 0x6D},
        {QStringLiteral("f11"), 0x67},       {QStringLiteral("f12"), 0x6F},
    };
    return table;
}

// Keysym names of the punctuation keys that carry shortcuts.
const QHash<QString, QString> &keysymCharacters()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("plus"), QStringLiteral("+")},
        {QStringLiteral("minus"), QStringLiteral("-")},
        {QStringLiteral("equal"), QStringLiteral("=")},
        {QStringLiteral("comma"), QStringLiteral(",")},
        {QStringLiteral("period"), QStringLiteral(".")},
        {QStringLiteral("slash"), QStringLiteral("/")},
        {QStringLiteral("backslash"), QStringLiteral("\\")},
        {QStringLiteral("semicolon"), QStringLiteral(";")},
        {QStringLiteral("apostrophe"), QStringLiteral("'")},
        {QStringLiteral("grave"), QStringLiteral("`")},
        {QStringLiteral("bracketleft"), QStringLiteral("[")},
        {QStringLiteral("bracketright"), QStringLiteral("]")},
        {QStringLiteral("space"), QStringLiteral(" ")},
    };
    return table;
}

enum class Mod { None, Command, Shift, Option, Control, Unknown };

Mod modifierNamed(const QString &name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("control") || n == QLatin1String("ctrl") || n == QLatin1String("primary"))
        return Mod::Command;
    if (n == QLatin1String("shift"))
        return Mod::Shift;
    if (n == QLatin1String("alt") || n == QLatin1String("mod1") || n == QLatin1String("option"))
        return Mod::Option;
    if (n == QLatin1String("super") || n == QLatin1String("meta") || n == QLatin1String("mod4") ||
        n == QLatin1String("hyper"))
        return Mod::Control;
    return Mod::Unknown;
}

// Applies a key name to the binding; false when it names no key we know.
bool setKey(const QString &rawKey, MenuKeyBinding *binding)
{
    const QString key = rawKey.trimmed().isEmpty() ? rawKey : rawKey.trimmed();
    if (key.isEmpty())
        return false;
    if (key.size() == 1) {
        binding->cmdChar = key.toUpper();
        return true;
    }
    const QString lower = key.toLower();
    if (auto it = keysymCharacters().find(lower); it != keysymCharacters().end()) {
        binding->cmdChar = *it;
        return true;
    }
    if (auto it = namedKeyCodes().find(lower); it != namedKeyCodes().end()) {
        binding->virtualKey = *it;
        return true;
    }
    return false;
}

std::optional<MenuKeyBinding> parseSegment(const QString &segment, bool *hasModifier)
{
    bool command = false;
    int bits = 0;
    QString key;
    *hasModifier = false;
    auto addModifier = [&](Mod mod) {
        switch (mod) {
        case Mod::Command:
            command = true;
            break;
        case Mod::Shift:
            bits |= MenuModifier::Shift;
            break;
        case Mod::Option:
            bits |= MenuModifier::Option;
            break;
        case Mod::Control:
            bits |= MenuModifier::Control;
            break;
        default:
            return false;
        }
        *hasModifier = true;
        return true;
    };

    const QString text = segment.trimmed();
    if (text.startsWith(QLatin1Char('<'))) {
        // GTK: "<Control><Shift>z"
        qsizetype pos = 0;
        while (pos < text.size() && text.at(pos) == QLatin1Char('<')) {
            const qsizetype close = text.indexOf(QLatin1Char('>'), pos);
            if (close < 0)
                return std::nullopt;
            if (!addModifier(modifierNamed(text.mid(pos + 1, close - pos - 1))))
                return std::nullopt;
            pos = close + 1;
        }
        key = text.mid(pos);
    } else {
        // Qt: "Ctrl+Shift+Z", "Ctrl++"; a lone "+" is the plus key.
        QStringList parts = text.split(QLatin1Char('+'));
        if (text.endsWith(QLatin1Char('+')) && text.size() > 1) {
            parts.removeLast();
            parts.last() = QStringLiteral("+");
        }
        if (text == QLatin1String("+"))
            parts = {QStringLiteral("+")};
        key = parts.takeLast();
        for (const QString &part : parts)
            if (!addModifier(modifierNamed(part)))
                return std::nullopt;
    }

    MenuKeyBinding binding;
    if (!setKey(key, &binding))
        return std::nullopt;
    binding.menuModifiers = bits | (command ? 0 : MenuModifier::NoCommand);
    return binding;
}

} // namespace

std::optional<MenuKeyBinding> parseMenuKeyBinding(const QString &text)
{
    // GTK 3 publishes "mnemonic;menu path;accelerator"; the accelerator is the last part that parses.
    // A bare character is a mnemonic, not a shortcut; a part with ':' is a menu path of mnemonics.
    std::optional<MenuKeyBinding> found;
    for (const QString &segment : text.split(QLatin1Char(';'))) {
        if (segment.trimmed().isEmpty() || (segment.size() > 1 && segment.contains(QLatin1Char(':'))))
            continue;
        bool hasModifier = false;
        auto parsed = parseSegment(segment, &hasModifier);
        if (!parsed)
            continue;
        if (!hasModifier && !parsed->virtualKey)
            continue;
        found = parsed;
    }
    return found;
}

} // namespace platform
