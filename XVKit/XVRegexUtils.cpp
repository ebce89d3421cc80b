#include "XVKit/XVRegexUtils.h"

#include "XVKit/XVLog.h"

#include <QRegularExpression>

namespace {

enum class LogFailure { Yes, No };

std::optional<QRegularExpression> compile(const QString &pattern, LogFailure log = LogFailure::Yes)
{
    if (pattern.isNull()) {
        if (log == LogFailure::Yes)
            XVLogError(QStringLiteral("Error parsing regex: %@"), QVariant());
        return std::nullopt;
    }
    QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    if (!expression.isValid()) {
        if (log == LogFailure::Yes) {
            XVLogError(QStringLiteral("Error parsing regex: %@"), QStringLiteral("%1 at offset %2")
                                                                      .arg(expression.errorString())
                                                                      .arg(expression.patternErrorOffset()));
        }
        return std::nullopt;
    }
    return expression;
}

// A group that did not take part, or lies outside the text, is "" rather than null.
template <typename Group> QString capturedText(const QRegularExpressionMatch &match, const Group &group)
{
    const QString text = match.captured(group);
    return text.isNull() ? QStringLiteral("") : text;
}

QStringList captureComponents(const QRegularExpressionMatch &match)
{
    QStringList components;
    const int groups = match.regularExpression().captureCount();
    for (int group = 0; group <= groups; ++group)
        components.append(capturedText(match, group));
    return components;
}

} // namespace

void logOperation(const QString &) {}

bool xv_isMatchedByRegex(const QString &string, const QString &pattern)
{
    logOperation(pattern);
    const auto expression = compile(pattern);
    return expression && expression->match(string).hasMatch();
}

QStringList xv_componentsMatchedByRegex(const QString &string, const QString &pattern)
{
    logOperation(pattern);
    const auto expression = compile(pattern);
    QStringList components;
    if (!expression)
        return components;
    auto matches = expression->globalMatch(string);
    while (matches.hasNext())
        components.append(capturedText(matches.next(), 0));
    return components;
}

QList<QStringList> xv_arrayOfCaptureComponentsMatchedByRegex(const QString &string, const QString &pattern)
{
    logOperation(pattern);
    const auto expression = compile(pattern);
    QList<QStringList> all;
    if (!expression)
        return all;
    auto matches = expression->globalMatch(string);
    while (matches.hasNext())
        all.append(captureComponents(matches.next()));
    return all;
}

QStringList xv_captureComponentsMatchedByRegex(const QString &string, const QString &pattern)
{
    logOperation(pattern);
    const auto expression = compile(pattern);
    if (!expression)
        return QStringList();
    const QRegularExpressionMatch match = expression->match(string);
    return match.hasMatch() ? captureComponents(match) : QStringList();
}

QVariantList xv_componentsAndRangesMatchedByRegex(const QString &string, const QString &pattern)
{
    logOperation(pattern);
    const auto expression = compile(pattern);
    QVariantList all;
    if (!expression)
        return all;
    auto matches = expression->globalMatch(string);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QVariantMap range{{XVRegexLocationKey, qlonglong(match.capturedStart())},
                                {XVRegexLengthKey, qlonglong(match.capturedLength())}};
        all.append(QVariantMap{{XVRegexMatchKey, capturedText(match, 0)}, {XVRegexRangeKey, range}});
    }
    return all;
}

std::optional<QVariantMap> xv_groupsMatchedByRegex(const QString &string, const QString &pattern,
                                                   const QStringList &names)
{
    const auto expression = compile(pattern);
    if (!expression)
        return std::nullopt;
    const QRegularExpressionMatch match = expression->match(string);
    if (!match.hasMatch())
        return std::nullopt;
    const QStringList groupNames = expression->namedCaptureGroups();
    QVariantMap groups;
    for (const QString &name : names) {
        if (name.isEmpty() || !groupNames.contains(name) || !match.hasCaptured(name))
            continue;
        groups.insert(name, capturedText(match, name));
    }
    return groups;
}

bool xv_isRegexValid(const QString &string)
{
    return compile(string, LogFailure::No).has_value();
}
