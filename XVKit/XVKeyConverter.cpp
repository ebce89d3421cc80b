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

} // namespace

XVKeyConverter::XVKeyConverter(platform::KeyboardLayoutPtr source) : m_source(std::move(source))
{
    m_name = m_source->localizedName();
    m_inputSourceId = m_source->inputSourceId();
    for (quint16 code = 0; code < platform::KeyCodeLimit; ++code) {
        const QString character = charForKeyCode(code);
        if (!character.isNull())
            m_charToKeyCode.insert(character, code);
    }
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

void XVKeyConverter::refresh()
{
    if (!platform::isMainThread())
        XVLogError(QStringLiteral(
            "XVKeyConverter refreshed off the main thread; Text Input Services is not known to be safe there."));
    if (const platform::KeyboardLayoutPtr source = platform::Keyboard::shared()->currentAsciiCapableLayout()) {
        Converters &stored = converters();
        std::lock_guard lock(stored.mutex);
        if (!stored.current || stored.current->sourceRef() != source)
            stored.current = withInputSource(source);
    }
    qwertyKeyConverter();
}

XVKeyConverterPtr XVKeyConverter::currentKeyConverter()
{
    {
        Converters &stored = converters();
        std::lock_guard lock(stored.mutex);
        if (stored.current)
            return stored.current;
    }
    XVLogError(QStringLiteral("XVKeyConverter used before any refresh; querying Text Input Services inline."));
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
    const QString character = m_source->characterForKeyCode(keyCode);
    if (character.size() != 1)
        return {};
    return character.toUpper();
}

std::optional<quint16> XVKeyConverter::keyCodeForChar(const QString &character, bool commandDown) const
{
    if (commandDown && m_source->typesQwertyWithCommand()) {
        if (const XVKeyConverterPtr qwerty = qwertyKeyConverter())
            return qwerty->keyCodeForChar(character, false);
        return std::nullopt;
    }
    const auto found = m_charToKeyCode.constFind(character);
    if (found == m_charToKeyCode.constEnd())
        return std::nullopt;
    return *found;
}
