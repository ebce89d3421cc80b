/*
 * Turns a numeric HTTP status into lower-case English text by looking it up in a fixed table, with
 * a fallback by hundreds for codes the table lacks. statusText takes its phrase from reasonPhrase,
 * so both word a code the same way. Neither reports a failure: an int of any value gives a phrase,
 * in the last resort "unknown".
 */
#include "Kes/runtime/KesHttpStatusText.h"

#include "Platform/foundation/StringFormat.h"

#include <QHash>

QString KesHttpStatusText::reasonPhrase(int code)
{
    // Built by the first call and kept for later ones. C++ makes that initialisation thread-safe
    // and the table is const afterwards, so concurrent callers need no lock. Keep the codes
    // unique: QHash holds one value per key, so a repeated code would silently hide one of its
    // phrases.
    static const QHash<int, QString> table{
        {100, QStringLiteral("continue")},
        {101, QStringLiteral("switching protocols")},
        {102, QStringLiteral("processing")},
        {103, QStringLiteral("early hints")},
        {200, QStringLiteral("ok")},
        {201, QStringLiteral("created")},
        {202, QStringLiteral("accepted")},
        {203, QStringLiteral("non-authoritative information")},
        {204, QStringLiteral("no content")},
        {205, QStringLiteral("reset content")},
        {206, QStringLiteral("partial content")},
        {207, QStringLiteral("multi-status")},
        {208, QStringLiteral("already reported")},
        {226, QStringLiteral("im used")},
        {300, QStringLiteral("multiple choices")},
        {301, QStringLiteral("moved permanently")},
        {302, QStringLiteral("found")},
        {303, QStringLiteral("see other")},
        {304, QStringLiteral("not modified")},
        {305, QStringLiteral("use proxy")},
        {307, QStringLiteral("temporary redirect")},
        {308, QStringLiteral("permanent redirect")},
        {400, QStringLiteral("bad request")},
        {401, QStringLiteral("unauthorized")},
        {402, QStringLiteral("payment required")},
        {403, QStringLiteral("forbidden")},
        {404, QStringLiteral("not found")},
        {405, QStringLiteral("method not allowed")},
        {406, QStringLiteral("not acceptable")},
        {407, QStringLiteral("proxy authentication required")},
        {408, QStringLiteral("request timeout")},
        {409, QStringLiteral("conflict")},
        {410, QStringLiteral("gone")},
        {411, QStringLiteral("length required")},
        {412, QStringLiteral("precondition failed")},
        {413, QStringLiteral("content too large")},
        {414, QStringLiteral("uri too long")},
        {415, QStringLiteral("unsupported media type")},
        {416, QStringLiteral("range not satisfiable")},
        {417, QStringLiteral("expectation failed")},
        {421, QStringLiteral("misdirected request")},
        {422, QStringLiteral("unprocessable content")},
        {423, QStringLiteral("locked")},
        {424, QStringLiteral("failed dependency")},
        {425, QStringLiteral("too early")},
        {426, QStringLiteral("upgrade required")},
        {428, QStringLiteral("precondition required")},
        {429, QStringLiteral("too many requests")},
        {431, QStringLiteral("request header fields too large")},
        {451, QStringLiteral("unavailable for legal reasons")},
        {500, QStringLiteral("internal server error")},
        {501, QStringLiteral("not implemented")},
        {502, QStringLiteral("bad gateway")},
        {503, QStringLiteral("service unavailable")},
        {504, QStringLiteral("gateway timeout")},
        {505, QStringLiteral("http version not supported")},
        {506, QStringLiteral("variant also negotiates")},
        {507, QStringLiteral("insufficient storage")},
        {508, QStringLiteral("loop detected")},
        {510, QStringLiteral("not extended")},
        {511, QStringLiteral("network authentication required")},
    };
    // The iterator tells a missing code from a present one with a single lookup.
    if (const auto it = table.constFind(code); it != table.constEnd())
        return it.value();
    // Integer division leaves the class of the code: 418 is not in the table, 418 / 100 is 4, and
    // the result is "client error". In the same way 299 gives "success" and 306 gives
    // "redirected".
    switch (code / 100) {
    case 1:
        return QStringLiteral("informational");
    case 2:
        return QStringLiteral("success");
    case 3:
        return QStringLiteral("redirected");
    case 4:
        return QStringLiteral("client error");
    case 5:
        return QStringLiteral("server error");
    // Reached by codes below 100 and from 600 up, zero and negative ones included: 99 / 100 is 0,
    // and -150 / 100 is -1 because C++ truncates toward zero.
    default:
        return QStringLiteral("unknown");
    }
}

QString KesHttpStatusText::statusText(int code)
{
    // A code outside the table keeps its number, so no information is lost: 418 becomes "418
    // (client error)" and 0 becomes "0 (unknown)".
    return platform::format(QStringLiteral("%@ (%@)"), QString::number(code), reasonPhrase(code));
}
