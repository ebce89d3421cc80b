/*
 * Decides whether an action suits an event, from requirement keywords and an optional regular
 * expression. flagsWithDictionary lays a dictionary's values over those of the base flags;
 * flagsMatchingEvent then tests the keywords through passes, tries the expression on the selected
 * text, and answers with a copy that carries the matched text, or null for no match.
 */
#include "Kes/shell/KesRequirementFlags.h"

#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesIntel.h"
#include "Kes/extensions/KesTransform.h"
#include "Kes/runtime/KesJSQueues.h"

#include "Platform/javascript/JSContext.h"

#include <QRegularExpression>

std::shared_ptr<const KesRequirementFlags>
KesRequirementFlags::flagsWithDictionary(const QVariantMap &dictionary, const KesActionProviderFlagsPtr &base,
                                         QString *errorMessage)
{
    // Base flags of another class count as none. Otherwise the copy keeps each inherited value
    // whose key is missing from the dictionary.
    const auto *inherited = dynamic_cast<const KesRequirementFlags *>(base.get());
    auto flags = inherited ? std::make_shared<KesRequirementFlags>(*inherited)
                           : std::make_shared<KesRequirementFlags>();
    const QVariant requirements = dictionary.value(KesTransform::std(QStringLiteral("Requirements")));
    // A given list replaces the inherited one and is not merged with it: a base of "text" with
    // "url" here leaves just "url".
    if (requirements.isValid())
        flags->m_requirements = requirements.toStringList();
    const QVariant regex = dictionary.value(KesTransform::std(QStringLiteral("Regex")));
    if (regex.typeId() == qMetaTypeId<std::shared_ptr<KesJSRef>>()) {
        flags->m_regexRef = regex.value<std::shared_ptr<KesJSRef>>();
        // The script and text forms exclude each other. An inherited script expression left in
        // place would win over a new text, because matching looks at it first.
        flags->m_regexText.reset();
    } else if (regex.typeId() == QMetaType::QString) {
        // Compiled here only to reject a bad pattern early; the text is what is stored, and it is
        // compiled again for matching.
        const QRegularExpression expression(regex.toString());
        if (!expression.isValid()) {
            if (errorMessage)
                *errorMessage = QStringLiteral("Invalid regex: %1").arg(expression.errorString());
            return nullptr;
        }
        flags->m_regexText = regex.toString();
        flags->m_regexRef.reset();
    }
    const QVariant primary = dictionary.value(KesTransform::std(QStringLiteral("Wants Primary Display")));
    if (primary.isValid())
        flags->m_primary = primary.toBool();
    const QVariant initial = dictionary.value(KesTransform::std(QStringLiteral("Wants Initial Display")));
    if (initial.isValid())
        flags->m_initial = initial.toBool();
    return flags;
}

QStringList KesRequirementFlags::effectiveRequirements() const
{
    // The default applies only if no list was ever given. A list that is given but empty stays
    // empty and demands nothing.
    return m_requirements.value_or(QStringList{QStringLiteral("text")});
}

bool KesRequirementFlags::passes(const QString &keyword, const std::shared_ptr<KesEvent> &event)
{
    const std::shared_ptr<KesIntel> intel = event->intel();
    const QString text = event->selectedText();
    // These keywords come before the null check because they can fall back on the selected text
    // when the event has no intel.
    if (keyword == u"text" || keyword == u"copy" || keyword == u"html")
        return intel ? intel->copyAvailable() : !text.isEmpty();
    if (!intel)
        return false;
    if (keyword == u"cut")
        return intel->cutAvailable();
    if (keyword == u"paste")
        return intel->pasteAvailable();
    if (keyword == u"formatting")
        return intel->hasFormattingControls();
    // The singular keywords need exactly one match: with two addresses in the text "url" fails and
    // "urls" passes.
    if (keyword == u"url" || keyword == u"httpurl")
        return intel->urls().size() == 1;
    if (keyword == u"urls" || keyword == u"httpurls")
        return !intel->urls().isEmpty();
    if (keyword == u"isurl")
        return intel->isUrl();
    if (keyword == u"email")
        return intel->emails().size() == 1;
    if (keyword == u"emails")
        return !intel->emails().isEmpty();
    if (keyword == u"path")
        return intel->paths().size() == 1;
    if (keyword == u"paths")
        return !intel->paths().isEmpty();
    return false;
}

KesActionProviderFlagsPtr
KesRequirementFlags::flagsMatchingEvent(const std::shared_ptr<KesEvent> &event,
                                        const std::shared_ptr<KesResolvedActionItem> &,
                                        const QVariantMap &) const
{
    if (!event)
        return nullptr;
    for (const QString &requirement : effectiveRequirements()) {
        const bool negated = requirement.startsWith(u'!');
        // The space is trimmed after the mark is removed, so "! URL" is read as a negated "url".
        const QString keyword = (negated ? requirement.mid(1) : requirement).trimmed().toLower();
        // Equal values mean an unmet requirement. For "!url" with one address found, true equals
        // true and the action is ruled out; with none found, false differs from true and the loop
        // goes on.
        if (passes(keyword, event) == negated)
            return nullptr;
    }
    // The match goes into a copy, so these flags stay unchanged and can serve further events.
    auto matched = std::make_shared<KesRequirementFlags>(*this);
    const QString text = event->selectedText();
    if (m_regexRef) {
        // The script expression may be used only on the script queue; elsewhere it counts as no
        // match.
        if (!KesIsOnJSQueue())
            return nullptr;
        const platform::JSValue regex = m_regexRef->value();
        const platform::JSValue found =
            regex.invokeMethod(QStringLiteral("exec"), {regex.context()->makeString(text)});
        if (found.isUndefinedOrNull())
            return nullptr;
        // Element 0 of what exec returns is the whole match, like captured(0) below.
        matched->m_matchedText = found.propertyAtIndex(0).toString();
    } else if (m_regexText) {
        // The match may lie anywhere in the text: "\d+" on "room 42b" gives "42". A pattern must
        // carry its own anchors to cover the whole selection.
        const QRegularExpressionMatch match = QRegularExpression(*m_regexText).match(text);
        if (!match.hasMatch())
            return nullptr;
        matched->m_matchedText = match.captured(0);
    }
    return matched;
}
