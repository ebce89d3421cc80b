#include "XVKit/XVExtensions.h"

#include "XVKit/XVRegexUtils.h"
#include "XVKit/XVStringTransform.h"

std::optional<QColor> XVExtensions::colorWithHexString(const QString &text)
{
    if (text.isNull())
        return std::nullopt;
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto trimmable = [](QChar c) {
        return c == u'#' || c == u' ';
    };
    while (start < end && trimmable(text.at(start)))
        ++start;
    while (end > start && trimmable(text.at(end - 1)))
        --end;
    const QString hex = text.mid(start, end - start).toLower();
    const QStringList groups = xv_captureComponentsMatchedByRegex(
        hex, QStringLiteral("^([0-9a-f][0-9a-f])([0-9a-f][0-9a-f])([0-9a-f][0-9a-f])([0-9a-f][0-9a-f])?$"));
    if (groups.isEmpty())
        return std::nullopt;
    const QString alphaDigits = groups.value(4);
    const double alpha = alphaDigits.isEmpty() ? 1.0 : XVStringTransform::hexColorValue(alphaDigits);
    return QColor::fromRgbF(static_cast<float>(XVStringTransform::hexColorValue(groups.value(1))),
                            static_cast<float>(XVStringTransform::hexColorValue(groups.value(2))),
                            static_cast<float>(XVStringTransform::hexColorValue(groups.value(3))),
                            static_cast<float>(alpha));
}
