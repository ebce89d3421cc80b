#include "Kes/capture/KesSelectionReader.h"

#include "Platform/accessibility/Accessibility.h"

namespace {

const QString kSelectedTextRange = QStringLiteral("AXSelectedTextRange");
const QString kStringForRange = QStringLiteral("AXStringForRange");

struct Walk {
    int budget = KesSelectionReader::kMaxElements;
};

std::optional<platform::AXTextRange> rangeOf(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<platform::AXTextRange>())
        return std::nullopt;
    const auto range = value.value<platform::AXTextRange>();
    if (range.location < 0 || range.length < 0)
        return std::nullopt;
    return range;
}

QString stringForRange(const XVUIElementRef &element, platform::AXTextRange range)
{
    const QVariant text =
        element->parameterizedAttributeWithName(kStringForRange, QVariant::fromValue(range));
    return text.typeId() == QMetaType::QString ? text.toString() : QString();
}

KesSelectionReader::Selection read(const XVUIElementRef &element, int depth, Walk *walk);

// The selection of the child that the replacement character at the offset of the element's text stands
// for: children are the embedded objects in text order.
KesSelectionReader::Selection childSelection(const std::optional<QVariantList> &children, int index,
                                             int depth, Walk *walk)
{
    if (!children || index < 0 || index >= children->size())
        return {};
    const XVUIElementRef child =
        XVUIElement::initWithElement(platform::axElementFromVariant(children->at(index)));
    if (!child)
        return {};
    return read(child, depth + 1, walk);
}

KesSelectionReader::Selection read(const XVUIElementRef &element, int depth, Walk *walk)
{
    KesSelectionReader::Selection selection;
    if (!element || --walk->budget < 0)
        return selection;
    if (!element->attributeNames().contains(kSelectedTextRange)) {
        // An element that tells its selected text but not where it is: the text alone.
        const QString text = element->selectedText();
        if (!text.isNull())
            selection.text = text;
        return selection;
    }
    const QVariant rangeValue = element->genericAttributeWithName(kSelectedTextRange);
    const std::optional<platform::AXTextRange> range = rangeOf(rangeValue);
    if (!range)
        return selection;
    if (range->length == 0) {
        selection.text = QString(QLatin1String(""));
        return selection;
    }
    const QString text = stringForRange(element, *range);
    selection.text = text;
    if (!text.contains(KesSelectionReader::kObjectReplacement) || depth >= KesSelectionReader::kMaxDepth) {
        if (!text.isEmpty())
            selection.pieces.append({element, rangeValue});
        return selection;
    }

    // Which child the first selected replacement character stands for: the ones before it count.
    const QString before = range->location > 0 ? stringForRange(element, {0, range->location}) : QString();
    int index = int(before.count(KesSelectionReader::kObjectReplacement));
    const std::optional<QVariantList> children = element->children();
    if (KesSelectionReader::isOnlyObjectReplacements(text)) {
        // A container: its children's selections, one line each.
        QStringList lines;
        for (const QChar c : text) {
            if (c != KesSelectionReader::kObjectReplacement)
                continue;
            const KesSelectionReader::Selection part = childSelection(children, index++, depth, walk);
            if (part.text && !part.text->isEmpty()) {
                lines.append(*part.text);
                selection.pieces.append(part.pieces);
            }
        }
        selection.text = lines.join(QLatin1Char('\n'));
        return selection;
    }
    // Text with objects inside: each object gives its own selected text in place.
    QString resolved;
    for (const QChar c : text) {
        if (c != KesSelectionReader::kObjectReplacement) {
            resolved.append(c);
            continue;
        }
        const KesSelectionReader::Selection part = childSelection(children, index++, depth, walk);
        if (part.text)
            resolved.append(*part.text);
    }
    selection.text = resolved;
    selection.pieces = {{element, rangeValue}};
    return selection;
}

} // namespace

KesSelectionReader::Selection KesSelectionReader::readSelection(const XVUIElementRef &element)
{
    Walk walk;
    return read(element, 0, &walk);
}

bool KesSelectionReader::isOnlyObjectReplacements(const QString &text)
{
    bool any = false;
    for (const QChar c : text) {
        if (c == kObjectReplacement)
            any = true;
        else if (!c.isSpace())
            return false;
    }
    return any;
}
