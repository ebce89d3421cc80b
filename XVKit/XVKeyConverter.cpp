#include "XVKit/XVKeyConverter.h"

#include "XVKit/XVLog.h"

#include "Platform/dispatch/MainThreadExecutor.h"

#include <mutex>

namespace {

struct Converters {
    std::mutex mutex;
    XVKeyConverterPtr current;
    XVKeyConverterPtr qwerty;
};

Converters &converters()
{
    static auto *stored = new Converters; // leaked: read from the key-press queues until exit
    return *stored;
}

QString upperCharacter(const platform::KeyboardLayout &layout, quint16 keyCode)
{
    const QString character = layout.characterForKeyCode(keyCode);
    if (character.size() != 1)
        return {};
    return character.toUpper();
}

} // namespace

XVKeyConverter::XVKeyConverter(platform::KeyboardLayoutPtr source,
                               QList<platform::KeyboardLayoutPtr> otherLayouts)
    : m_source(std::move(source)), m_otherLayouts(std::move(otherLayouts))
{
    m_name = m_source->localizedName();
    m_inputSourceId = m_source->inputSourceId();
    m_charToKeyCode = tableForLayout(*m_source);
    for (const platform::KeyboardLayoutPtr &layout : std::as_const(m_otherLayouts))
        m_otherTables.append(tableForLayout(*layout));
}

QMap<QString, quint16> XVKeyConverter::tableForLayout(const platform::KeyboardLayout &layout)
{
    QMap<QString, quint16> table;
    for (quint16 code = 0; code < platform::KeyCodeLimit; ++code) {
        const QString character = upperCharacter(layout, code);
        if (!character.isNull())
            table.insert(character, code);
    }
    return table;
}

QList<platform::KeyboardLayoutPtr> XVKeyConverter::sources() const
{
    return QList<platform::KeyboardLayoutPtr>{m_source} + m_otherLayouts;
}

XVKeyConverterPtr XVKeyConverter::withInputSource(const platform::KeyboardLayoutPtr &source)
{
    if (!source) {
        XVLogError(QStringLiteral("No keyboard input source."));
        return nullptr;
    }
    if (!source->hasLayoutData()) {
        XVLogError(QStringLiteral("No keyboard layout data. Name: %@"), source->localizedName());
        return nullptr;
    }
    return std::make_shared<XVKeyConverter>(source);
}

XVKeyConverterPtr XVKeyConverter::withInputSources(const QList<platform::KeyboardLayoutPtr> &sources)
{
    const platform::KeyboardLayoutPtr first = sources.value(0);
    if (!withInputSource(first))
        return nullptr;
    QList<platform::KeyboardLayoutPtr> others;
    for (qsizetype i = 1; i < sources.size(); ++i) {
        if (sources[i] && sources[i]->hasLayoutData())
            others.append(sources[i]);
    }
    return std::make_shared<XVKeyConverter>(first, others);
}

void XVKeyConverter::refresh()
{
    if (!platform::isMainThread())
        XVLogError(QStringLiteral("XVKeyConverter refreshed off the main thread; Text Input Services is not "
                                  "known to be safe there."));
    const QList<platform::KeyboardLayoutPtr> sources = platform::Keyboard::shared()->currentLayouts();
    if (!sources.isEmpty()) {
        Converters &stored = converters();
        std::lock_guard lock(stored.mutex);
        // The keymap's layouts are the same objects while it stays the same: a new list means a new keymap
        // or another active layout.
        if (!stored.current || stored.current->sources() != sources)
            stored.current = withInputSources(sources);
    }
    qwertyKeyConverter();
}

void XVKeyConverter::followLayoutChanges()
{
    refresh();
    platform::Keyboard::shared()->setLayoutChangeHandler([] { refresh(); });
}

XVKeyConverterPtr XVKeyConverter::currentKeyConverter()
{
    {
        Converters &stored = converters();
        std::lock_guard lock(stored.mutex);
        if (stored.current)
            return stored.current;
    }
    XVLogError(
        QStringLiteral("XVKeyConverter used before any refresh; querying Text Input Services inline."));
    refresh();
    Converters &stored = converters();
    std::lock_guard lock(stored.mutex);
    return stored.current;
}

XVKeyConverterPtr XVKeyConverter::qwertyKeyConverter()
{
    Converters &stored = converters();
    {
        std::lock_guard lock(stored.mutex);
        if (stored.qwerty)
            return stored.qwerty;
    }
    // Made outside the lock: building a layout can take a while, and a second maker only repeats the work.
    XVKeyConverterPtr made;
    if (const platform::KeyboardLayoutPtr source = platform::Keyboard::shared()->qwertyLayout())
        made = withInputSource(source);
    std::lock_guard lock(stored.mutex);
    if (!stored.qwerty)
        stored.qwerty = made;
    return stored.qwerty;
}

void XVKeyConverter::resetForTesting()
{
    Converters &stored = converters();
    std::lock_guard lock(stored.mutex);
    stored.current.reset();
    stored.qwerty.reset();
}

QString XVKeyConverter::charForKeyCode(quint16 keyCode) const
{
    return upperCharacter(*m_source, keyCode);
}

std::optional<quint16> XVKeyConverter::keyCodeForChar(const QString &character, bool commandDown) const
{
    if (commandDown && m_source->typesQwertyWithCommand()) {
        if (const XVKeyConverterPtr qwerty = qwertyKeyConverter())
            return qwerty->keyCodeForChar(character, false);
        return std::nullopt;
    }
    if (const auto found = m_charToKeyCode.constFind(character); found != m_charToKeyCode.constEnd())
        return *found;
    for (const QMap<QString, quint16> &table : m_otherTables) {
        if (const auto found = table.constFind(character); found != table.constEnd())
            return *found;
    }
    // No layout of the keymap types it (a lone Cyrillic layout has no C): the US position is the key the
    // user's own Ctrl+C presses there.
    const XVKeyConverterPtr qwerty = qwertyKeyConverter();
    if (!qwerty || qwerty.get() == this)
        return std::nullopt;
    const QMap<QString, quint16> &table = qwerty->charToKeyCode();
    if (const auto found = table.constFind(character); found != table.constEnd())
        return *found;
    return std::nullopt;
}
