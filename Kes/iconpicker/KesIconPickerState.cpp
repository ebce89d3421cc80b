/*
 * Turns specifier text into editable fields and back. Parsing takes the standardised components,
 * checks their types, prefix and modifiers, and fills the fields only when all of them fit;
 * otherwise the trimmed text is kept under the custom source, so what the user had is not lost.
 * Composing goes by the current source and writes only modifiers that differ from their defaults,
 * with the payload last.
 */
#include "Kes/iconpicker/KesIconPickerState.h"

#include "Kes/popup/KesIcon.h"

#include <QSet>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

// These are the keys of the parsed modifier map, with spaces. The words composeWithPrefix() writes
// have hyphens instead: "flip x" is read, "flip-x" is written.
const QString kShape = QStringLiteral("shape");
const QString kFilled = QStringLiteral("filled");
const QString kStrike = QStringLiteral("strike");
const QString kMonospaced = QStringLiteral("monospaced");
const QString kFlipX = QStringLiteral("flip x");
const QString kFlipY = QStringLiteral("flip y");
const QString kMoveX = QStringLiteral("move x");
const QString kMoveY = QStringLiteral("move y");
const QString kScale = QStringLiteral("scale");
const QString kRotate = QStringLiteral("rotate");

// A key outside this set makes applyModifiers() refuse the whole map, so a new modifier has to be
// listed here as well.
const QSet<QString> &modifierKeys()
{
    static const QSet<QString> keys{kShape, kFilled, kStrike, kMonospaced, kFlipX,
                                    kFlipY, kMoveX,  kMoveY,  kScale,      kRotate};
    return keys;
}

// The integer value of a loosely typed number ("3" and 3.0 read as 3, like the boolean value).
qint64 integerValue(const QVariant &value)
{
    // The cast cuts the fraction towards zero: 2.7 reads as 2 and -2.7 as -2. A missing key
    // arrives as an invalid value and reads as 0.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return static_cast<qint64>(value.toDouble());
    return value.toLongLong();
}

bool booleanValue(const QVariant &value)
{
    // Text is true only as a non-zero whole number or "true" in any case. QVariant's own rule
    // would also take "yes" for true; here it is false.
    if (value.typeId() == QMetaType::QString)
        return value.toString().toLongLong() != 0 ||
               value.toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return value.toBool();
}

} // namespace

KesIconPickerStatePtr KesIconPickerState::create()
{
    return std::make_shared<KesIconPickerState>();
}

KesIconPickerStatePtr KesIconPickerState::stateWithSpecifier(const std::optional<QString> &specifier)
{
    const QString trimmed = specifier ? specifier->trimmed() : QString();
    if (trimmed.isEmpty())
        return create();
    // Through the icons' own parse (cached): the same answer the preview's icon will be made from.
    const std::optional<QVariantMap> reply = KesIcon::standardizeSpecifier(trimmed, {});
    QVariant components;
    if (reply) {
        // Without a reply, or with "ok" missing or false, the components stay invalid and the text
        // ends up as a custom specifier.
        const QVariant ok = reply->value(QStringLiteral("ok"));
        if ((ok.typeId() == QMetaType::Bool || ok.canConvert<double>()) && ok.toBool())
            components = reply->value(QStringLiteral("result"));
    }
    return stateWithParsedComponents(components, trimmed);
}

KesIconPickerStatePtr KesIconPickerState::stateWithParsedComponents(const QVariant &components,
                                                                    const QString &originalSpecifier)
{
    KesIconPickerStatePtr state = create();
    const QString trimmed = originalSpecifier.trimmed();
    if (!components.isValid() && trimmed.isEmpty())
        return state;
    // The custom result is set up first, so each early return below hands it back. The source
    // changes only after the last check.
    state->source = SourceCustom;
    state->customSpecifier = trimmed;
    if (components.typeId() != QMetaType::QVariantMap)
        return state;
    const QVariantMap map = components.toMap();
    const QVariant prefix = map.value(QStringLiteral("prefix"));
    const QVariant payload = map.value(QStringLiteral("payload"));
    const QVariant modifiers = map.value(QStringLiteral("modifiers"));
    if (prefix.typeId() != QMetaType::QString || payload.typeId() != QMetaType::QString ||
        modifiers.typeId() != QMetaType::QVariantMap)
        return state;
    // An unknown prefix stays custom, and so does a text payload of four or more characters, which
    // the Text tab could not hold.
    qint64 candidate = SourceCustom;
    if (prefix.toString() == QLatin1String("iconify"))
        candidate = SourceIconify;
    else if (prefix.toString() == QLatin1String("text") && isValidTextPayload(payload.toString()))
        candidate = SourceText;
    if (candidate == SourceCustom)
        return state;
    if (!applyModifiers(modifiers.toMap(), *state))
        return state;
    // customSpecifier keeps the original text too, so the Custom tab shows it although another
    // source is current.
    state->source = candidate;
    if (candidate == SourceIconify)
        state->iconifyPayload = payload.toString();
    else
        state->textPayload = payload.toString();
    return state;
}

qsizetype KesIconPickerState::composedCharacterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Each call passes one grapheme cluster and the end gives -1. A letter with a combining accent
    // counts once, and empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

bool KesIconPickerState::isValidTextPayload(const QString &payload)
{
    return !payload.isEmpty() && composedCharacterCount(payload) < 4;
}

bool KesIconPickerState::applyModifiers(const QVariantMap &modifiers, KesIconPickerState &state)
{
    // Checked whole before anything is written: a refused set leaves the state's defaults.
    for (auto it = modifiers.cbegin(); it != modifiers.cend(); ++it) {
        if (!modifierKeys().contains(it.key()))
            return false;
    }
    // The shape must be a string and one of the two names. This is the last check, and the writes
    // start after it.
    const bool hasShape = modifiers.contains(kShape);
    const QString shape = modifiers.value(kShape).toString();
    if (hasShape && (modifiers.value(kShape).typeId() != QMetaType::QString ||
                     (shape != QLatin1String("square") && shape != QLatin1String("circle"))))
        return false;
    state.shape = hasShape ? shape : QString();
    // A fill means nothing without a shape, so "filled" on its own is accepted but dropped.
    state.filled = hasShape && booleanValue(modifiers.value(kFilled));
    state.strike = booleanValue(modifiers.value(kStrike));
    state.monospaced = booleanValue(modifiers.value(kMonospaced));
    state.flipX = booleanValue(modifiers.value(kFlipX));
    state.flipY = booleanValue(modifiers.value(kFlipY));
    state.moveX = integerValue(modifiers.value(kMoveX));
    state.moveY = integerValue(modifiers.value(kMoveY));
    state.rotate = integerValue(modifiers.value(kRotate));
    // The default scale is 100, while a missing value would read as 0, so the field is written
    // only when the key is there.
    if (modifiers.contains(kScale))
        state.scale = integerValue(modifiers.value(kScale));
    return true;
}

std::optional<QString> KesIconPickerState::composedSpecifier() const
{
    switch (source) {
    case SourceIconify:
        if (iconifyPayload.isEmpty())
            return std::nullopt;
        return composeWithPrefix(QStringLiteral("iconify"), iconifyPayload);
    case SourceText:
        if (textPayload.isEmpty())
            return std::nullopt;
        return composeWithPrefix(QStringLiteral("text"), textPayload);
    case SourceCustom: {
        // Free text is used as typed: the modifier controls do not apply to it.
        const QString trimmed = customSpecifier.trimmed();
        if (trimmed.isEmpty())
            return std::nullopt;
        return trimmed;
    }
    // A source outside the three known values composes to nothing.
    default:
        return std::nullopt;
    }
}

QString KesIconPickerState::composeWithPrefix(const QString &prefix, const QString &payload) const
{
    // For prefix "text" and payload "A", a filled circle with moveX 5 and scale 80 gives "circle
    // filled move-x=5 scale=80 text:A".
    QStringList words;
    if (!shape.isEmpty())
        words << shape;
    if (filled && !shape.isEmpty())
        words << QStringLiteral("filled");
    if (strike)
        words << QStringLiteral("strike");
    // The field may stay set under the icon source, but the word is written for text alone.
    if (monospaced && prefix == QLatin1String("text"))
        words << QStringLiteral("monospaced");
    if (flipX)
        words << QStringLiteral("flip-x");
    if (flipY)
        words << QStringLiteral("flip-y");
    if (moveX != 0)
        words << QStringLiteral("move-x=") + QString::number(moveX);
    if (moveY != 0)
        words << QStringLiteral("move-y=") + QString::number(moveY);
    if (scale != 100)
        words << QStringLiteral("scale=") + QString::number(scale);
    if (rotate != 0)
        words << QStringLiteral("rotate=") + QString::number(rotate);
    words << prefix + QLatin1Char(':') + payload;
    return words.join(QLatin1Char(' '));
}

bool KesIconPickerState::hasNonDefaultModifiers() const
{
    // The picker opens the Search tab's overlay by this test and the Text tab's by the transforms
    // alone.
    return !shape.isEmpty() || filled || strike || monospaced || hasNonDefaultTransforms();
}

bool KesIconPickerState::hasNonDefaultTransforms() const
{
    return flipX || flipY || moveX != 0 || moveY != 0 || scale != 100 || rotate != 0;
}

// A new modifier needs a line here too, or it would be lost when the picker changes tabs.
void KesIconPickerState::copyModifiersFromState(const KesIconPickerState &other)
{
    shape = other.shape;
    filled = other.filled;
    strike = other.strike;
    monospaced = other.monospaced;
    flipX = other.flipX;
    flipY = other.flipY;
    moveX = other.moveX;
    moveY = other.moveY;
    scale = other.scale;
    rotate = other.rotate;
}
